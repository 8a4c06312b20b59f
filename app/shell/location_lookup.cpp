/*
 * Resolves typed text to one location in a single pass over the list. An id or whole-name match
 * returns at once, while prefix matches are collected and judged only after the loop, so "York"
 * finds York even when "York North" comes first.
 */
#include "app/shell/location_lookup.h"

namespace shell {

namespace {
// How many of the candidates an ambiguous name lists.
constexpr qsizetype kListedCandidates = 5;

LocationLookup found(const servers::Server &location) { return {.location = location, .problem = {}}; }
} // namespace

LocationLookup findLocation(const QList<servers::Server> &locations, const QString &wanted)
{
    const QString name = wanted.trimmed();
    if (name.isEmpty()) {
        return {.location = std::nullopt, .problem = QStringLiteral("Name a location.")};
    }
    bool isNumber = false;
    const qint64 id = name.toLongLong(&isNumber);
    QList<servers::Server> prefixed;
    for (const servers::Server &location : locations) {
        // A failed number parse yields 0, so without isNumber a plain name would match a location
        // with id 0.
        if ((isNumber && location.id == id) || location.name.compare(name, Qt::CaseInsensitive) == 0) {
            return found(location);
        }
        if (location.name.startsWith(name, Qt::CaseInsensitive)) {
            prefixed.append(location);
        }
    }
    if (prefixed.size() == 1) {
        return found(prefixed.constFirst());
    }
    if (prefixed.isEmpty()) {
        return {.location = std::nullopt,
                .problem =
                    QStringLiteral("There is no location \"%1\"; zembrelvpn-cli locations lists them.").arg(name)};
    }
    QStringList names;
    // first() must not be asked for more elements than the list holds, hence the min.
    for (const servers::Server &location : prefixed.first(std::min(kListedCandidates, prefixed.size()))) {
        names.append(location.name);
    }
    // One multi-argument arg() call fills the markers in a single pass, so a "%2" typed by the
    // person stays literal.
    return {.location = std::nullopt,
            .problem = QStringLiteral("\"%1\" could be %2%3; say which.")
                           .arg(name, names.join(QStringLiteral(", ")),
                                prefixed.size() > kListedCandidates ? QStringLiteral(", ...") : QString())};
}

} // namespace shell
