set(SUBSYSTEM_SOURCES
  profile_controller.h profile_controller.cpp
  profile_ready.h
  profile_state.h profile_state.cpp
  user_data.h user_data.cpp
  profile_display.h profile_display.cpp
  profile_view_model.h profile_view_model.cpp
  device_row.h device_row.cpp
  devices_card_view_model.h devices_card_view_model.cpp
)
set(SUBSYSTEM_QML
  ProfileScreen.qml
  DevicesCard.qml
)
