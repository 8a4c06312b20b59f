#pragma once

namespace engine {

// Asks the C library's allocator to hand every large block straight back to the system when it
// is freed. By default glibc raises its threshold for that after the first large block is
// freed, so from then on each catalogue answer, its parsed document and its records land
// in the ordinary heap, which fragments and stays at its highest size. Called once, first
// thing in main(); does nothing where the C library has no such setting.
void keepLargeBlocksSeparate();

} // namespace engine
