set(SUBSYSTEM_SOURCES
  app_version_check.h app_version_check.cpp
  app_version_service.h app_version_service.cpp
  signed_in_loads.h
  signed_in_loads.cpp
)
set(SUBSYSTEM_QML
  SplashScreen.qml
)
