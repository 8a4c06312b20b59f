# VPN connection. Paths are relative to app/vpn.
set(SUBSYSTEM_SOURCES
  kill_switch_setting.h kill_switch_setting.cpp
  vpn_stage.h vpn_stage.cpp
  vpn_status.h vpn_status.cpp
  wireguard_tunnel.h wireguard_tunnel.cpp
)
