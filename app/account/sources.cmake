set(SUBSYSTEM_SOURCES
  auth_service.h auth_service.cpp
  computer_facts.h computer_facts.cpp
  device_details.h device_details.cpp
  device_id_rules.h device_id_rules.cpp
  device_id_service.h device_id_service.cpp
)
set(SUBSYSTEM_QML)
