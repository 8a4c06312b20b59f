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
foreach(font ${APP_FONT_FILES})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Missing font ${font}: run scripts/install-deps.sh first")
  endif()
  get_filename_component(alias ${font} NAME)
  set_source_files_properties(${font} PROPERTIES QT_RESOURCE_ALIAS ${alias})
endforeach()
qt_add_resources(app "app_fonts" PREFIX /fonts FILES ${APP_FONT_FILES})

# Pictures the screens show, under :/assets/<name> exactly as they are named in assets/.
file(GLOB APP_ASSET_FILES LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/assets/*)
if(APP_ASSET_FILES)
  qt_add_resources(app "app_assets" PREFIX / BASE ${CMAKE_SOURCE_DIR} FILES ${APP_ASSET_FILES})
endif()

# The tray icon is rendered from the product icon at build time (cmake/ZembrelIcons.cmake).
add_dependencies(app zembrel_icons)
qt_add_resources(app "app_tray_icon" PREFIX / BASE ${ZEMBREL_TRAY_ICON_DIR} FILES ${ZEMBREL_TRAY_ICON})
