set(SUBSYSTEM_SOURCES
  consent_view_model.h consent_view_model.cpp
  consent_terms.h consent_terms.cpp
  main_window_view_model.h main_window_view_model.cpp
  selected_page.h
  feedback_form.h feedback_form.cpp
  support_tickets.h support_tickets.cpp
  autostart_entry.h autostart_entry.cpp
  start_at_login.h start_at_login.cpp
  settings_view_model.h settings_view_model.cpp
  feedback_view_model.h feedback_view_model.cpp
)
set(SUBSYSTEM_QML
  ConsentScreen.qml
  HomePage.qml
  MainWindow.qml
  SettingsScreen.qml
  FeedbackScreen.qml
)
