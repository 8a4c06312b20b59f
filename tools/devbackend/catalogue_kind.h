#pragma once

namespace devbackend {

// Which of the two server lists a catalogue call means.
enum class CatalogueKind { Shared, Dedicated };

} // namespace devbackend
