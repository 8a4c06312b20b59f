# Fonts come from the npm packages that scripts/install-deps.sh fetches; they are bundled
# into the module as Qt resources and never committed.
set(FONT_PACKAGES ${CMAKE_SOURCE_DIR}/node_modules)
set(APP_FONT_FILES
  ${FONT_PACKAGES}/@fontsource/nunito/files/nunito-latin-400-normal.woff
  ${FONT_PACKAGES}/@fontsource/nunito/files/nunito-latin-500-normal.woff
  ${FONT_PACKAGES}/@fontsource/nunito/files/nunito-latin-600-normal.woff
  ${FONT_PACKAGES}/@fontsource/nunito/files/nunito-latin-700-normal.woff
  ${FONT_PACKAGES}/@fontsource/nunito/files/nunito-latin-800-normal.woff
  ${FONT_PACKAGES}/material-icons/iconfont/material-icons-round.woff
  ${FONT_PACKAGES}/material-icons/iconfont/material-icons-outlined.woff)
# The fonts go in as the plain fonts the WOFF files wrap (cmake/unpack_woff.py): opening a WOFF
# font inflates it, and the client opens its fonts before its first frame.
set(APP_UNPACKED_FONTS)
foreach(font ${APP_FONT_FILES})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Missing font ${font}: run scripts/install-deps.sh first")
  endif()
  get_filename_component(stem ${font} NAME_WE)
  set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/fonts/${stem}.ttf)
  add_custom_command(OUTPUT ${unpacked}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fonts
    COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/unpack_woff.py ${font} ${unpacked}
    DEPENDS ${font} ${CMAKE_SOURCE_DIR}/cmake/unpack_woff.py
    COMMENT "Unpacking ${stem}"
    VERBATIM)
  get_filename_component(alias ${unpacked} NAME)
  set_source_files_properties(${unpacked} PROPERTIES QT_RESOURCE_ALIAS ${alias} GENERATED TRUE)
  list(APPEND APP_UNPACKED_FONTS ${unpacked})
endforeach()
qt_add_resources(app "app_fonts" PREFIX /fonts FILES ${APP_UNPACKED_FONTS})

# Pictures the screens show, under :/assets/<name> exactly as they are named in assets/.
file(GLOB APP_ASSET_FILES LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/assets/*)
if(APP_ASSET_FILES)
  qt_add_resources(app "app_assets" PREFIX / BASE ${CMAKE_SOURCE_DIR} FILES ${APP_ASSET_FILES})
endif()

# The tray icon is rendered from the product icon at build time (cmake/ZembrelIcons.cmake).
add_dependencies(app zembrel_icons)
qt_add_resources(app "app_tray_icon" PREFIX / BASE ${ZEMBREL_TRAY_ICON_DIR} FILES ${ZEMBREL_TRAY_ICON})

# The Controls style, which Qt Quick Controls read from ":/qtquickcontrols2.conf" when first
# imported: the module need not link them, so loading it does not load them.
qt_add_resources(app "app_controls_style" PREFIX / BASE ${CMAKE_SOURCE_DIR}/app/shell
  FILES ${CMAKE_SOURCE_DIR}/app/shell/qtquickcontrols2.conf)
