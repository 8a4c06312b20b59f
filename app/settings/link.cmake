# The login entry names the client by the id desktops know it by.
target_compile_definitions(app PRIVATE ZEMBREL_APP_ID="${ZEMBREL_APP_ID}")
