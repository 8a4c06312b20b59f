# zembrel_add_test(name SOURCES ... [LIBRARIES ...] [LABELS ...])
# One Qt Test executable, registered with CTest, run offscreen. Label "unit" marks the tests
# that need nothing of the machine (no root, no real tunnel, no package build): `ctest -L unit`
# is the quick check while working.
#
# Tests keep their files and secrets in folders of their own; as a guard against one that forgets,
# the per-user folders point into the build tree and no session bus can be reached, so no test can
# touch the preferences, the encrypted store or the keyring entry of an installed client.
set(ZEMBREL_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
# The runtime folder holds the clients' control sockets; Qt takes only an owner-only one.
file(MAKE_DIRECTORY ${ZEMBREL_TEST_HOME}/runtime)
file(CHMOD ${ZEMBREL_TEST_HOME}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(zembrel_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test zembrel_test_support ${T_LIBRARIES})
  # Qt Test, Qt Core and the coroutine headers are most of what a test's compile reads: the
  # fixtures' library parses them once for every test.
  target_precompile_headers(${name} REUSE_FROM zembrel_test_support)
  # Most tests include their moc output themselves, which leaves this file empty: loading the
  # precompiled header for it would cost a second per test.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;ASAN_OPTIONS=detect_leaks=0;\
XDG_CONFIG_HOME=${ZEMBREL_TEST_HOME}/config;XDG_DATA_HOME=${ZEMBREL_TEST_HOME}/data;\
XDG_CACHE_HOME=${ZEMBREL_TEST_HOME}/cache;XDG_RUNTIME_DIR=${ZEMBREL_TEST_HOME}/runtime;\
DBUS_SESSION_BUS_ADDRESS=disabled:"
    TIMEOUT 120)
endfunction()
