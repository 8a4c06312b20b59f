#pragma once

#include <QByteArray>

namespace bench {

// A shared-list answer with `locations` locations of `nodes` nodes of `machines` machines each,
// shaped like a real answer (every field the client reads, mixed status spellings and roles,
// some machines down), as compact JSON bytes.
[[nodiscard]] QByteArray syntheticCatalogue(int locations, int nodes, int machines);

} // namespace bench
