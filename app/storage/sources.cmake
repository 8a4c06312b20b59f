set(SUBSYSTEM_SOURCES
  preference_keys.h
  preferences_file.h preferences_file.cpp
  preferences_opener.h preferences_opener.cpp
  preferences_store.h preferences_store.cpp
)
list(APPEND SUBSYSTEM_SOURCES secure_store.h secure_store.cpp secure_storage_service.h secure_storage_service.cpp strip_secret_keys.h strip_secret_keys.cpp)
