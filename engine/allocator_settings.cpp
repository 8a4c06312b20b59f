#include "engine/allocator_settings.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

void keepLargeBlocksSeparate()
{
#if defined(__GLIBC__)
    // glibc's own starting value; setting it explicitly is what stops the threshold moving.
    constexpr int kLargeBlockBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
#endif
}

} // namespace engine
