# The ICMP echo of the latency probe uses the IP Helper API on Windows.
if(WIN32)
  target_link_libraries(app PRIVATE iphlpapi ws2_32)
endif()
# The catalogue is parsed on a worker thread of the global pool.
target_link_libraries(app PRIVATE Qt6::Concurrent)
