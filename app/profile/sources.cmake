set(SUBSYSTEM_SOURCES
  profile_controller.h profile_controller.cpp
  profile_ready.h
  profile_state.h profile_state.cpp
  user_data.h user_data.cpp
)
set(SUBSYSTEM_QML)
