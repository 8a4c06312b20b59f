set(SUBSYSTEM_SOURCES
  url_launcher.h url_launcher.cpp
  app_config.h app_config.cpp
  app_context.h app_context.cpp
  app_theme.h app_theme.cpp
  best_effort.h best_effort.cpp
  desktop_shell.h desktop_shell.cpp
  desktop_startup.h desktop_startup.cpp
  detached_task.h detached_task.cpp
  followed_container.h
  entry_point.cpp
  log_sink.h log_sink.cpp
  navigator.h navigator.cpp
  notice.h
  notice_service.h notice_service.cpp
  platform_brightness.h platform_brightness.cpp
  application.h application.cpp
  routes.h routes.cpp
  process_exit.h process_exit.cpp
  startup_steps.h startup_steps.cpp
  state_graph.h state_graph.cpp
  state_holder.h
  theme_mode.h theme_mode.cpp
  tray_icon.h tray_icon.cpp
  tray_service.h tray_service.cpp
  ui_setup.h ui_setup.cpp
  vpn_controller_link.h vpn_controller_link.cpp
  vpn_link.h
  window_manager.h window_manager.cpp
)
set(SUBSYSTEM_QML
  AppRoot.qml
  ConfirmDialog.qml
  Heading.qml
  IconButton.qml
  LinkButton.qml
  AppTextField.qml
  MaterialIcon.qml
  MessageBar.qml
  NoticeCard.qml
  PasswordField.qml
  PrimaryButton.qml
)
