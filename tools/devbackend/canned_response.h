#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace devbackend {

// One answer of the backend, written to the socket exactly as given. Used for scenario
// answers (Server::queue / Server::pin) and, internally, for every route's normal answer.
//
// - `headers`: sent as given; "Content-Type" defaults to "application/json" when absent.
//   "Content-Length" is always set by the server from the body size.
// - `body`: raw bytes, sent unchanged (never compressed, may be invalid UTF-8).
// - `delay`: waited before anything (status line, headers) is sent.
// - `bodyStall`: waited after the headers and the first half of the body were sent, before
//   the rest of the body; lets a client test that its time limit covers reading the body.
//   Has no effect on an empty body.
// - `dropConnection`: after `delay`, the connection is closed without any answer.
// - `cutBodyAt`: the headers still promise the whole body, but only this many bytes of it are
//   sent before the connection is closed (a transfer broken off halfway).
// Every member has a default, so designated initializers may name only some of them
// (e.g. CannedResponse{.status = 204}).
struct CannedResponse {
    int status = 200;
    std::map<std::string, std::string> headers{};
    std::string body{};
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds bodyStall{0};
    bool dropConnection = false;
    std::optional<std::size_t> cutBodyAt{};

    // A JSON answer: `jsonText` is sent verbatim with "Content-Type: application/json".
    static CannedResponse json(int status, std::string jsonText);
    // A plain-text answer ("text/plain; charset=utf-8").
    static CannedResponse text(int status, std::string text);

    // The value of the header `name`, compared without letter case; "" when absent.
    [[nodiscard]] std::string header(const std::string &name) const;
};

} // namespace devbackend
