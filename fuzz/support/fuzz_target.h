#pragma once

// One fuzz target is one file fuzz/targets/<name>.cpp:
//
//     ZEMBREL_FUZZ_TARGET(name)
//     {
//         ... feed `data` (`size` bytes) to the parser ...
//     }
//
// The body must not keep state from one input to the next and must stop by itself. An input
// the parser mishandles shows as a sanitizer report or an abort (fuzz::require). The same body
// becomes a libFuzzer program of its own (ZEMBREL_FUZZ_LIBFUZZER) or, by default, one entry of
// the table that fuzz_replay runs saved inputs through.

#include <cstddef>
#include <cstdint>

namespace fuzz {

using TargetBody = void (*)(const std::uint8_t *data, std::size_t size);

// Sets up what every body may rely on: a QCoreApplication for timers and sockets.
void prepareProcess(int &argc, char **argv);

// Adds a body to fuzz_replay's table; the macro below makes one per target.
struct TargetRegistration {
    TargetRegistration(const char *name, TargetBody body);
};

} // namespace fuzz

#if defined(ZEMBREL_FUZZ_LIBFUZZER)
#define ZEMBREL_FUZZ_TARGET(name)                                                                                      \
    static void zembrelFuzzBody(const std::uint8_t *data, std::size_t size);                                           \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)                                  \
    {                                                                                                                  \
        zembrelFuzzBody(data, size);                                                                                   \
        return 0;                                                                                                      \
    }                                                                                                                  \
    static void zembrelFuzzBody(const std::uint8_t *data, std::size_t size)
#else
#define ZEMBREL_FUZZ_TARGET(name)                                                                                      \
    static void zembrelFuzzBody_##name(const std::uint8_t *data, std::size_t size);                                    \
    static const fuzz::TargetRegistration zembrelFuzzRegistration_##name(#name, &zembrelFuzzBody_##name);              \
    static void zembrelFuzzBody_##name(const std::uint8_t *data, std::size_t size)
#endif
