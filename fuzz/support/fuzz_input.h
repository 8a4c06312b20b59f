#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The bytes a target was given, read front to back: a few leading bytes pick among the ways
// the parser can be reached, the rest is the input itself.
class FuzzInput final {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size);

    // One byte as a choice among `count` (0 when the input has run out).
    [[nodiscard]] int choose(int count);
    // Everything up to the next line feed (which is consumed), or the rest without one.
    [[nodiscard]] QByteArray line();
    // Everything not yet read.
    [[nodiscard]] QByteArray rest();

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// The whole input as bytes, and as text the way a network answer or a file is read (UTF-8).
[[nodiscard]] QByteArray bytesOf(const std::uint8_t *data, std::size_t size);
[[nodiscard]] QString textOf(const std::uint8_t *data, std::size_t size);

// Aborts with `what` when `condition` does not hold: a broken promise of the parser is a finding
// like a crash.
void require(bool condition, const char *what);

} // namespace fuzz
