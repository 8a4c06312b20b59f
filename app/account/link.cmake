# The loopback listener of the Google sign-in is a Qt HTTP Server.
find_package(Qt6 REQUIRED COMPONENTS HttpServer)
target_link_libraries(app PUBLIC Qt6::HttpServer)
