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
  # Unity batches: the Qt headers are parsed once per batch instead of once per file. A batch
  # includes its .cpp files, so GCC takes their anonymous namespaces for ones in headers and
  # warns about coroutine frames that use them; that warning means nothing here.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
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
  # Whether the area registers C++ types with QML; those join the module as foreign types.
  set(registers_types FALSE)
  foreach(source ${A_SOURCES})
    if(source MATCHES "\\.h$")
      file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${source} registrations REGEX "^[ \t]*QML_(ELEMENT|SINGLETON|NAMED_ELEMENT|UNCREATABLE)")
      if(registrations)
        set(registers_types TRUE)
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ZEMBREL_APP_QML_TYPES_${area} ${registers_types})
  set_property(GLOBAL APPEND PROPERTY ZEMBREL_APP_AREAS ${area})
  set_property(GLOBAL APPEND PROPERTY ZEMBREL_APP_QML ${qml_files})
  set_property(GLOBAL PROPERTY ZEMBREL_APP_USES_${area} "${A_USES}")
endfunction()

# zembrel_add_foreign_qml_types(<area> <module target>)
#
# The area's QML-registered C++ types join the module as foreign types. This is Qt 6.4's
# qt_generate_foreign_qml_types with one step added: its generator names the types without
# their namespace, so the wrappers it writes are qualified with the area's, which every area
# uses as its namespace.
function(zembrel_add_foreign_qml_types area module)
  set(source_target app_${area})
  qt6_extract_metatypes(${source_target})
  get_target_property(metatypes ${source_target} INTERFACE_QT_META_TYPES_BUILD_FILE)
  set(base ${source_target}_foreign)
  add_custom_command(
    OUTPUT ${base}.cpp ${base}.h
    COMMAND Qt6::qmltyperegistrar --extract -o ${base} ${metatypes}
    COMMAND ${CMAKE_COMMAND} -DHEADER=${CMAKE_CURRENT_BINARY_DIR}/${base}.h -DNAMESPACE=${area}
            -P ${CMAKE_SOURCE_DIR}/cmake/QualifyForeignTypes.cmake
    DEPENDS ${source_target} ${metatypes} Qt6::qmltyperegistrar ${CMAKE_SOURCE_DIR}/cmake/QualifyForeignTypes.cmake
    COMMENT "Registering the QML types of app/${area}"
    VERBATIM)
  target_sources(${module} PRIVATE ${base}.cpp ${base}.h)
  qt6_wrap_cpp(${base}.cpp ${base}.h TARGET ${module})
endfunction()
