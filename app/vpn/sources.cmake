# VPN connection. Paths are relative to app/vpn.
set(SUBSYSTEM_SOURCES
  vpn_stage.h vpn_stage.cpp
  vpn_status.h vpn_status.cpp
  wireguard_tunnel.h wireguard_tunnel.cpp
)
