# zembrel_app_area(<area> USES <areas...> SOURCES <files...> [QML <files...>])
#
# One area of the application module: an object library app_<area>, whose objects all go into
# data/app.so. USES names exactly the areas it may include; the link list is the only way an
# area sees another, and scripts/check_layout.py holds every #include to it. The areas' QML files
# and their QML-registered C++ types are gathered into the one module "Zembrel.App".
function(zembrel_app_area area)
  cmake_parse_arguments(A "" "" "USES;SOURCES;QML" ${ARGN})
  set(target app_${area})
  add_library(${target} OBJECT ${A_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${target} PUBLIC zembrel_app_base)
  # Every area parses the same Qt and QCoro headers; compile them once per area.
  target_precompile_headers(${target} PRIVATE ${ZEMBREL_PRECOMPILED_HEADERS})
  foreach(used ${A_USES})
    target_link_libraries(${target} PUBLIC app_${used})
  endforeach()
  # The type registrations qmltyperegistrar writes include registered headers by bare name.
  target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>)

  set(qml_files)
  foreach(qml ${A_QML})
    list(APPEND qml_files ${CMAKE_CURRENT_SOURCE_DIR}/${qml})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZEMBREL_APP_AREAS ${area})
  set_property(GLOBAL APPEND PROPERTY ZEMBREL_APP_QML ${qml_files})
  set_property(GLOBAL PROPERTY ZEMBREL_APP_USES_${area} "${A_USES}")
endfunction()
