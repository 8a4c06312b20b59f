#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace servers {

// A list answer cut in two at a comma between two locations, so that each part is decoded and
// read on a thread of its own. Both parts are JSON texts: `head` is the answer with the locations
// from `tailFirstIndex` on left out; `tail` is {"<listKey>": [those locations]}, holding them as
// deep as the answer does. Together the parts hold every byte of the answer, so a fault anywhere
// makes one of them fail to decode.
struct CatalogueHalves {
    QByteArray head;
    QByteArray tail;
    QString listKey;
    qsizetype tailFirstIndex = 0;
};

// Answers of fewer bytes are not worth cutting.
inline constexpr qsizetype kCatalogueBytesWorthSplitting = 256 * 1024;

// Nothing unless the answer is an object whose list the parser reads ("servers", or else
// "dedicated_servers") is an array of at least two elements, each key named once and without
// escapes, and the answer holds at least `minimumBytes`. Only structure is looked at; whether
// the text is JSON is left to the decoder.
[[nodiscard]] std::optional<CatalogueHalves> splitCatalogue(const QByteArray &body,
                                                            qsizetype minimumBytes = kCatalogueBytesWorthSplitting);

} // namespace servers
