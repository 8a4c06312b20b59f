# The product icon is drawn once as SVG (assets/icons/zembrelvpn.svg); everything else is
# rendered from it at build time: the hicolor PNGs a Linux desktop looks up, and the Windows
# .ico that serves as the executable's icon resource and as the tray icon.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)

set(ZEMBREL_ICON_SVG ${CMAKE_SOURCE_DIR}/assets/icons/zembrelvpn.svg)
set(ZEMBREL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(ZEMBREL_HICOLOR_SIZES 16 24 32 48 64 128 256 512)
set(ZEMBREL_ICO_SIZES 16 24 32 48 64 256)

set(ZEMBREL_HICOLOR_PNGS)
foreach(size ${ZEMBREL_HICOLOR_SIZES})
  set(png ${ZEMBREL_ICON_DIR}/hicolor/${size}x${size}/apps/zembrelvpn.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEMBREL_ICON_DIR}/hicolor/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${ZEMBREL_ICON_SVG}
    DEPENDS ${ZEMBREL_ICON_SVG}
    COMMENT "Rendering the ${size}px product icon"
    VERBATIM)
  list(APPEND ZEMBREL_HICOLOR_PNGS ${png})
endforeach()

set(ZEMBREL_ICO_PNGS)
foreach(size ${ZEMBREL_ICO_SIZES})
  list(APPEND ZEMBREL_ICO_PNGS ${ZEMBREL_ICON_DIR}/hicolor/${size}x${size}/apps/zembrelvpn.png)
endforeach()
set(ZEMBREL_ICON_ICO ${ZEMBREL_ICON_DIR}/zembrelvpn.ico)
add_custom_command(OUTPUT ${ZEMBREL_ICON_ICO}
  COMMAND ${ICOTOOL} --create --output=${ZEMBREL_ICON_ICO} ${ZEMBREL_ICO_PNGS}
  DEPENDS ${ZEMBREL_ICO_PNGS}
  COMMENT "Packing the Windows icon"
  VERBATIM)

# The tray icon is the packaged asset "assets/tray_icon.ico".
set(ZEMBREL_TRAY_ICON_DIR ${CMAKE_BINARY_DIR}/generated_assets)
set(ZEMBREL_TRAY_ICON ${ZEMBREL_TRAY_ICON_DIR}/assets/tray_icon.ico)
add_custom_command(OUTPUT ${ZEMBREL_TRAY_ICON}
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEMBREL_ICON_ICO} ${ZEMBREL_TRAY_ICON}
  DEPENDS ${ZEMBREL_ICON_ICO}
  VERBATIM)

add_custom_target(zembrel_icons ALL DEPENDS ${ZEMBREL_HICOLOR_PNGS} ${ZEMBREL_ICON_ICO} ${ZEMBREL_TRAY_ICON})
