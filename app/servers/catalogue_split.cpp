#include "app/servers/catalogue_split.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace servers {

namespace {

// One array that is the value of a key of the answer's object.
struct TopLevelArray {
    QByteArrayView key;
    qsizetype open = 0;  // offset of its '['
    qsizetype close = 0; // offset of its ']'
    std::vector<qsizetype> commas; // offsets of the commas between its elements
};

// What a scan of the answer's structure found: the arrays of the top-level object and the keys
// of that object. Strings are skipped whole, so brackets and commas inside them do not count.
struct Structure {
    std::vector<TopLevelArray> arrays;
    std::vector<QByteArrayView> keys;
    bool plain = true; // no top-level key holds an escape, and the text's nesting closed
};

Structure scan(const QByteArray &body)
{
    Structure found;
    const char *text = body.constData();
    const qsizetype size = body.size();
    int depth = 0;
    bool expectKey = false;
    QByteArrayView lastKey;
    TopLevelArray *open = nullptr;
    for (qsizetype at = 0; at < size; ++at) {
        const char c = text[at];
        if (c == '"') {
            const qsizetype start = at + 1;
            bool escaped = false;
            for (++at; at < size && text[at] != '"'; ++at) {
                if (text[at] == '\\') {
                    escaped = true;
                    ++at;
                }
            }
            if (depth == 1 && expectKey) {
                lastKey = QByteArrayView(text + start, at - start);
                found.keys.push_back(lastKey);
                found.plain = found.plain && !escaped;
                expectKey = false;
            }
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            ++depth;
            if (depth == 1) {
                expectKey = c == '{';
            } else if (depth == 2 && c == '[') {
                found.arrays.push_back(TopLevelArray{.key = lastKey, .open = at, .close = 0, .commas = {}});
                open = &found.arrays.back();
            }
            break;
        case '}':
        case ']':
            if (depth == 2 && open != nullptr) {
                open->close = at;
                open = nullptr;
            }
            --depth;
            break;
        case ',':
            if (depth == 1) {
                expectKey = true;
            } else if (depth == 2 && open != nullptr) {
                open->commas.push_back(at);
            }
            break;
        default:
            break;
        }
    }
    found.plain = found.plain && depth == 0;
    return found;
}

const TopLevelArray *listToSplit(const Structure &found)
{
    const auto count = [&found](QByteArrayView key) {
        return std::count(found.keys.cbegin(), found.keys.cend(), key);
    };
    const auto arrayOf = [&found](QByteArrayView key) -> const TopLevelArray * {
        for (const TopLevelArray &array : found.arrays) {
            if (array.key == key) {
                return &array;
            }
        }
        return nullptr;
    };
    const QByteArrayView shared("servers");
    const QByteArrayView dedicated("dedicated_servers");
    if (count(shared) > 1 || count(dedicated) > 1) {
        return nullptr;
    }
    // The parser reads "servers" unless it is missing or null; a null one has no array here.
    if (count(shared) == 1) {
        return arrayOf(shared);
    }
    return arrayOf(dedicated);
}

} // namespace

std::optional<CatalogueHalves> splitCatalogue(const QByteArray &body, qsizetype minimumBytes)
{
    if (body.size() < minimumBytes) {
        return std::nullopt;
    }
    const Structure found = scan(body);
    const TopLevelArray *list = found.plain ? listToSplit(found) : nullptr;
    if (list == nullptr || list->commas.empty() || list->close == 0) {
        return std::nullopt;
    }
    // The comma nearest the middle of the list's bytes.
    const qsizetype middle = list->open + (list->close - list->open) / 2;
    const auto nearest = std::min_element(list->commas.cbegin(), list->commas.cend(), [middle](qsizetype a, qsizetype b) {
        return std::abs(a - middle) < std::abs(b - middle);
    });
    const qsizetype comma = *nearest;

    CatalogueHalves halves;
    halves.listKey = QString::fromUtf8(list->key.data(), list->key.size());
    halves.tailFirstIndex = (nearest - list->commas.cbegin()) + 1;
    halves.head.reserve(comma + (body.size() - list->close));
    halves.head.append(body.constData(), comma).append(body.constData() + list->close, body.size() - list->close);
    const QByteArray opening = "{\"" + list->key.toByteArray() + "\":[";
    halves.tail.reserve(opening.size() + (list->close - comma) + 2);
    halves.tail.append(opening).append(body.constData() + comma + 1, list->close - comma - 1).append("]}");
    return halves;
}

} // namespace servers
