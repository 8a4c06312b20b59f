set(SUBSYSTEM_SOURCES
  signed_in_loads.h
  signed_in_loads.cpp
)
set(SUBSYSTEM_QML
  SplashScreen.qml
)
