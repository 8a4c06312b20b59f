/*
 * Stores prepared answers in two maps, one for queued answers that are used once and one for
 * pinned answers that stay. A single mutex guards both, and keyOf() makes the keys for storing and
 * for looking up, so the two sides agree on spelling.
 */
#include "devbackend/scenario_book.h"

#include "devbackend/text_util.h"

namespace devbackend {

// Drops the query, adds a missing leading slash and raises the method's case: "get" with
// "api/servers?x=1" becomes "GET" and "/api/servers".
ScenarioBook::Key ScenarioBook::keyOf(std::string_view method, std::string_view path)
{
    path = path.substr(0, path.find('?'));
    std::string normalised(path);
    if (normalised.empty() || normalised.front() != '/') {
        normalised.insert(normalised.begin(), '/');
    }
    return {toUpperAscii(method), std::move(normalised)};
}

void ScenarioBook::queue(std::string_view method, std::string_view path, CannedResponse response)
{
    std::lock_guard lock(m_mutex);
    m_queued[keyOf(method, path)].push_back(std::move(response));
}

void ScenarioBook::pin(std::string_view method, std::string_view path, CannedResponse response)
{
    std::lock_guard lock(m_mutex);
    m_pinned[keyOf(method, path)] = std::move(response);
}

void ScenarioBook::unpin(std::string_view method, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    m_pinned.erase(keyOf(method, path));
}

void ScenarioBook::clear()
{
    std::lock_guard lock(m_mutex);
    m_queued.clear();
    m_pinned.clear();
}

std::optional<CannedResponse> ScenarioBook::take(std::string_view method, std::string_view path)
{
    const Key key = keyOf(method, path);
    std::lock_guard lock(m_mutex);
    if (auto it = m_queued.find(key); it != m_queued.end() && !it->second.empty()) {
        CannedResponse response = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) {
            // Removes the used-up queue so its key does not linger; the response was moved out
            // beforehand.
            m_queued.erase(it);
        }
        return response;
    }
    if (auto it = m_pinned.find(key); it != m_pinned.end()) {
        // Returns a copy, so the pinned answer serves later requests too.
        return it->second;
    }
    return std::nullopt;
}

} // namespace devbackend
