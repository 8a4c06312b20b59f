# `cmake --install` lays the client out the way a Linux desktop expects it, and CPack packs
# that into a Debian package:
#   lib/zembrelvpn/zembrelvpn              the runner, with the engine library beside it
#   lib/zembrelvpn/data/app.so             the application module (with its assets inside)
#   bin/zembrelvpn                         a link to the runner
#   share/applications/<id>.desktop        the application-menu entry
#   share/metainfo/<id>.metainfo.xml       the AppStream description
#   share/icons/hicolor/*/apps/<id>.*      the product icon, SVG and rendered sizes
include(GNUInstallDirs)

set(ZEMBREL_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zembrelvpn)

# The runner finds the engine beside itself, the module finds it one folder up.
set_target_properties(zembrelvpn PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(app PROPERTIES INSTALL_RPATH "$ORIGIN/..")

install(TARGETS zembrelvpn RUNTIME DESTINATION ${ZEMBREL_INSTALL_DIR})
install(TARGETS zembrel_engine LIBRARY DESTINATION ${ZEMBREL_INSTALL_DIR} NAMELINK_SKIP)
install(TARGETS app LIBRARY DESTINATION ${ZEMBREL_INSTALL_DIR}/data)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${ZEMBREL_INSTALL_DIR}/zembrelvpn
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zembrelvpn\" SYMBOLIC)")

configure_file(${CMAKE_SOURCE_DIR}/packaging/zembrelvpn.desktop.in
  ${CMAKE_BINARY_DIR}/packaging/${ZEMBREL_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zembrelvpn.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${ZEMBREL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZEMBREL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZEMBREL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${ZEMBREL_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${ZEMBREL_APP_ID}.svg)
foreach(size ${ZEMBREL_HICOLOR_SIZES})
  install(FILES ${ZEMBREL_ICON_DIR}/hicolor/${size}x${size}/apps/zembrelvpn.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${ZEMBREL_APP_ID}.png)
endforeach()

# The Debian package. Libraries are found by dpkg-shlibdeps; the QML modules and plug-ins
# Qt loads at run time are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zembrelvpn)
set(CPACK_PACKAGE_VENDOR "Zembrel")
set(CPACK_PACKAGE_CONTACT "Zembrel support <support@zembrelvpn.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zembrel VPN desktop client")
set(CPACK_PACKAGE_DESCRIPTION
  "Connects to the location you pick, or the fastest one, through a WireGuard tunnel.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zembrelvpn)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, libqt6svg6, qt6-qpa-plugins")
# What the tunnel helper (zembrel-tunneld) runs: wg, ip, nft, and wireguard-go where the kernel has no WireGuard.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wireguard-tools, wireguard-go, iproute2, nftables")
# The group the tunnel helper answers to, and the helper's service, come and go with the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
