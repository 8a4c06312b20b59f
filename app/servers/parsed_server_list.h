#pragma once

#include "app/servers/server_list_response.h"

#include <QString>

#include <variant>

namespace servers {

// Why a whole list was refused: a required identifier or name was missing or malformed.
struct CatalogueRejection {
    QString reason;

    friend bool operator==(const CatalogueRejection &, const CatalogueRejection &) = default;
};

// The outcome of parsing one list answer: the pruned list, or the reason it was refused.
class ParsedServerList final {
public:
    [[nodiscard]] static ParsedServerList accepted(ServerListResponse response);
    [[nodiscard]] static ParsedServerList rejected(QString reason);

    [[nodiscard]] bool isAccepted() const { return std::holds_alternative<ServerListResponse>(m_outcome); }
    // Only for an accepted list.
    [[nodiscard]] const ServerListResponse &response() const { return std::get<ServerListResponse>(m_outcome); }
    // Only for a rejected list.
    [[nodiscard]] const CatalogueRejection &rejection() const { return std::get<CatalogueRejection>(m_outcome); }

    friend bool operator==(const ParsedServerList &, const ParsedServerList &) = default;

private:
    explicit ParsedServerList(std::variant<ServerListResponse, CatalogueRejection> outcome)
        : m_outcome(std::move(outcome))
    {
    }

    std::variant<ServerListResponse, CatalogueRejection> m_outcome;
};

} // namespace servers
