# VPN connection. Paths are relative to app/vpn.
set(SUBSYSTEM_SOURCES
  config_answer.h config_answer.cpp
  config_choice.h
  config_request_error.h config_request_error.cpp
  connection_timestamp.h connection_timestamp.cpp
  elapsed_text.h elapsed_text.cpp
  error_text.h error_text.cpp
  graph_departure.h
  preference_writes.h preference_writes.cpp
  prepare_config.h prepare_config.cpp
  tunnel_permission_refused.h tunnel_permission_refused.cpp
  usable_ip.h usable_ip.cpp
  vps_by_address.h vps_by_address.cpp
  vpn_connect.cpp
  vpn_controller.h vpn_controller.cpp
  vpn_protocol.h vpn_protocol.cpp
  vpn_repository.h vpn_repository.cpp
  kill_switch_setting.h kill_switch_setting.cpp
  vpn_stage.h vpn_stage.cpp
  vpn_state.h vpn_state.cpp
  vpn_status.h vpn_status.cpp
  vpn_switching.cpp
  vpn_timings.h
  wireguard_tunnel.h wireguard_tunnel.cpp
)

# What the home screen and the locations panel use of the connection.
list(APPEND SUBSYSTEM_SOURCES
  connection_control.h connection_control.cpp
)

# The home screen.
list(APPEND SUBSYSTEM_SOURCES
  home_screen_rules.h home_screen_rules.cpp
  home_screen_services.h home_screen_services.cpp
  home_view_model.h home_view_model.cpp
)
list(APPEND SUBSYSTEM_QML HomeScreen.qml)
