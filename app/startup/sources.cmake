set(SUBSYSTEM_SOURCES)
set(SUBSYSTEM_QML
  SplashScreen.qml
)
