set(SUBSYSTEM_SOURCES
  api_message_error.h api_message_error.cpp
  app_version_gate.h app_version_gate.cpp
  backend_headers.h backend_headers.cpp
  body_text.h body_text.cpp
  endpoints.h endpoints.cpp
  gate_handlers.h gate_handlers.cpp
  gated_http_client.h gated_http_client.cpp
  http_client.h http_client.cpp
  http_client_scope.h http_client_scope.cpp
  http_errors.h
  http_request.h http_request.cpp
  http_response.h http_response.cpp
  json_answer.h json_answer.cpp
  json_object.h json_object.cpp
  one_shot_http.h one_shot_http.cpp
  qt_http_client.h qt_http_client.cpp
  reply_body.h reply_body.cpp
  response_checks.h response_checks.cpp
  secret_redaction.h secret_redaction.cpp
  session_end_message.h session_end_message.cpp
  streamed_http_response.h streamed_http_response.cpp
  unauthorized_gate.h unauthorized_gate.cpp
  unsupported_version_error.h unsupported_version_error.cpp
)
set(SUBSYSTEM_QML)
# Notice texts: the pure classification the notice widget renders.
list(APPEND SUBSYSTEM_SOURCES error_notice_text.h error_notice_text.cpp load_error_text.h load_error_text.cpp notice_accent.h notice_accent.cpp)
