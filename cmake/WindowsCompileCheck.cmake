# The Windows compile-check: every product source with Windows-only code, compiled with the MinGW
# cross compiler (syntax and types only, nothing is linked), so a Windows branch that no Linux
# build compiles cannot rot. Sources that include Qt are checked against this machine's Qt
# headers: the check is about our code, not about a Windows build of Qt.
#
# The one list of those sources. A product file with a Windows branch (_WIN32, Q_OS_WIN) that is
# missing here makes the check fail and name it.
set(ZEMBREL_WINDOWS_SOURCES
  runner/main.cpp
  runner/windows_host.cpp
  plugins/device_info/device_facts.cpp
  app/locations/icmp_echo_windows.cpp
  app/account/connection_owner_windows.cpp
  plugins/window_manager/taskbar_presence.cpp
  plugins/window_manager/taskbar_button_win32.cpp
  plugins/power/power_broadcast_windows.cpp
  plugins/tray/tray_balloon_windows.cpp
  app/settings/autostart_entry.cpp
  control/instance_claim.cpp
  control/peer_identity.cpp
  control/profile_socket.cpp
  cli/command_run.cpp
  cli/terminal_input.cpp
)

find_program(MINGW_CXX x86_64-w64-mingw32-g++)

file(GLOB_RECURSE product_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/engine/*.cpp
  ${CMAKE_SOURCE_DIR}/plugins/*.cpp ${CMAKE_SOURCE_DIR}/runner/*.cpp
  ${CMAKE_SOURCE_DIR}/control/*.cpp ${CMAKE_SOURCE_DIR}/cli/*.cpp)
set(unlisted_windows_sources "")
foreach(source ${product_sources})
  file(STRINGS ${source} windows_lines REGEX "_WIN32|Q_OS_WIN")
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
  if(windows_lines AND NOT relative IN_LIST ZEMBREL_WINDOWS_SOURCES)
    list(APPEND unlisted_windows_sources ${relative})
  endif()
endforeach()

set(check_commands "")
if(unlisted_windows_sources)
  list(APPEND check_commands COMMAND ${CMAKE_COMMAND} -E echo
    "Windows code outside cmake/WindowsCompileCheck.cmake: ${unlisted_windows_sources}"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
set(include_directories "")
foreach(target Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Qml Qt6::QmlIntegration Qt6::Quick QCoro6::Core)
  if(TARGET ${target})
    get_target_property(directories ${target} INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND include_directories ${directories})
  endif()
endforeach()
list(REMOVE_DUPLICATES include_directories)
# The system's own headers are Linux's; MinGW brings its own.
list(REMOVE_ITEM include_directories /usr/include)
set(include_flags "")
foreach(directory ${include_directories})
  list(APPEND include_flags -isystem ${directory})
endforeach()
# One command per source, so the check runs on every core; each leaves a stamp and a list of the
# headers it read, and runs again when one of them changes.
set(check_stamps "")
if(MINGW_CXX)
  foreach(source ${ZEMBREL_WINDOWS_SOURCES})
    string(MAKE_C_IDENTIFIER ${source} stem)
    set(stamp ${CMAKE_BINARY_DIR}/windows_compile_check/${stem}.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows_compile_check
      COMMAND ${MINGW_CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Werror -MD -MF ${stamp}.d -MT ${stamp}
        -DZEMBREL_APP_ID="${ZEMBREL_APP_ID}" -I${CMAKE_SOURCE_DIR} ${include_flags} ${CMAKE_SOURCE_DIR}/${source}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${CMAKE_SOURCE_DIR}/${source}
      DEPFILE ${stamp}.d
      COMMENT "Compile-checking ${source} with MinGW"
      VERBATIM)
    list(APPEND check_stamps ${stamp})
  endforeach()
  add_custom_target(windows_compile_check ${check_commands} DEPENDS ${check_stamps} VERBATIM
    COMMENT "Compile-checking the Windows sources with MinGW")
endif()
