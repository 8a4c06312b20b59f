set(SUBSYSTEM_SOURCES
  preference_keys.h
  preferences_file.h preferences_file.cpp
  preferences_opener.h preferences_opener.cpp
  preferences_store.h preferences_store.cpp
)
