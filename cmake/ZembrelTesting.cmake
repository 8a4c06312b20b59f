# zembrel_add_test(name SOURCES ... [LIBRARIES ...] [LABELS ...])
# One Qt Test executable, registered with CTest, run offscreen. Label "unit" marks the
# tests that are run a second time under the sanitizers.
function(zembrel_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test zembrel_test_support ${T_LIBRARIES})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;ASAN_OPTIONS=detect_leaks=0"
    TIMEOUT 120)
endfunction()
