set(SUBSYSTEM_SOURCES
  splash_controller.h splash_controller.cpp
  splash_repository.h splash_repository.cpp
  splash_state.h splash_state.cpp
  splash_steps.h splash_steps.cpp
  splash_timings.h
  splash_view_model.h splash_view_model.cpp
  update_view_model.h update_view_model.cpp
  app_version_check.h app_version_check.cpp
  app_version_service.h app_version_service.cpp
)
set(SUBSYSTEM_QML
  UpdateScreen.qml
  SplashScreen.qml
)
