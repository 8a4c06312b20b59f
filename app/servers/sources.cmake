set(SUBSYSTEM_SOURCES
  background_parse.h background_parse.cpp
  catalogue_parser.h catalogue_parser.cpp
  connection_candidates.h connection_candidates.cpp
  fastest_pick.h fastest_pick.cpp
  favourites_and_recents.h favourites_and_recents.cpp
  home_controller.h home_controller.cpp
  home_repository.h home_repository.cpp
  home_state.h home_state.cpp
  home_timings.h
  host_normalisation.h host_normalisation.cpp
  iso_date_time.h iso_date_time.cpp
  json_reading.h json_reading.cpp
  list_failure.h list_failure.cpp
  machine_lookup.h machine_lookup.cpp
  machine_ranking.h machine_ranking.cpp
  node_metrics.h node_metrics.cpp
  parsed_server_list.h parsed_server_list.cpp
  server.h server.cpp
  server_list_response.h server_list_response.cpp
  server_platforms.h server_platforms.cpp
  status_rules.h status_rules.cpp
  sub_server.h sub_server.cpp
  vps_group.h vps_group.cpp
  vps_server.h vps_server.cpp
)
set(SUBSYSTEM_QML)

# The locations panel, its latency probe and the ICMP echo it measures with.
list(APPEND SUBSYSTEM_SOURCES
  icmp_echo.h
  image_disk_cache.h image_disk_cache.cpp
  network_image_loader.h network_image_loader.cpp
  network_image_provider.h network_image_provider.cpp
  icmp_ping.h icmp_ping.cpp
  latency_prober.h latency_prober.cpp
  location_list_model.h location_list_model.cpp
  location_panel_rules.h location_panel_rules.cpp
  location_row.h
  locations_panel_services.h locations_panel_services.cpp
  locations_panel_timings.h
  locations_panel_view_model.h locations_panel_view_model.cpp
)
if(WIN32)
  list(APPEND SUBSYSTEM_SOURCES icmp_echo_windows.cpp)
else()
  list(APPEND SUBSYSTEM_SOURCES icmp_echo_posix.cpp)
endif()
list(APPEND SUBSYSTEM_QML
  LocationPlaceholders.qml
  LocationRow.qml
  LocationsMessage.qml
  LocationsPanel.qml
)
