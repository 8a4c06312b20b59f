set(SUBSYSTEM_SOURCES
  sign_in_view_model.h sign_in_view_model.cpp
  sign_up_view_model.h sign_up_view_model.cpp
  reset_password_view_model.h reset_password_view_model.cpp
  password_strength.h password_strength.cpp
  sign_in_completion.h sign_in_completion.cpp
  auth_controller.h auth_controller.cpp
  auth_service.h auth_service.cpp
  auth_state.h auth_state.cpp
  browser_return_watcher.h browser_return_watcher.cpp
  computer_facts.h computer_facts.cpp
  device_details.h device_details.cpp
  device_id_rules.h device_id_rules.cpp
  device_id_service.h device_id_service.cpp
  device_records.h device_records.cpp
  devices_card_model.h devices_card_model.cpp
  google_authorization.h google_authorization.cpp
  loopback_listener.h loopback_listener.cpp
  pkce.h pkce.cpp
  session_generation.h
  session_service.h session_service.cpp
  sign_in_answer.h sign_in_answer.cpp
  vpn_shutdown.h vpn_shutdown.cpp
)
set(SUBSYSTEM_QML
  SignInForm.qml
  SignInScreen.qml
  AccountWideLayout.qml
  CompactAccountColumn.qml
  GoogleButton.qml
  SignUpForm.qml
  SignUpScreen.qml
  UserConsentDialog.qml
  ResetPasswordScreen.qml
)
