set(SUBSYSTEM_SOURCES
  feedback_form.h feedback_form.cpp
  support_tickets.h support_tickets.cpp
  autostart_entry.h autostart_entry.cpp
  start_at_login.h start_at_login.cpp
)
set(SUBSYSTEM_QML)
