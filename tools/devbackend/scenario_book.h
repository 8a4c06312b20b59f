#pragma once

#include "devbackend/canned_response.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace devbackend {

// Scenario answers per route (method, path without query). Thread-safe. Internal.
class ScenarioBook final {
public:
    void queue(std::string_view method, std::string_view path, CannedResponse response);
    void pin(std::string_view method, std::string_view path, CannedResponse response);
    void unpin(std::string_view method, std::string_view path);
    void clear();

    // The answer for a request: the oldest queued one (removed), else the pinned one, else none.
    [[nodiscard]] std::optional<CannedResponse> take(std::string_view method, std::string_view path);

private:
    using Key = std::pair<std::string, std::string>;
    static Key keyOf(std::string_view method, std::string_view path);

    std::mutex m_mutex;
    std::map<Key, std::deque<CannedResponse>> m_queued;
    std::map<Key, CannedResponse> m_pinned;
};

} // namespace devbackend
