set(SUBSYSTEM_SOURCES
  feedback_form.h feedback_form.cpp
  support_tickets.h support_tickets.cpp
)
set(SUBSYSTEM_QML)
