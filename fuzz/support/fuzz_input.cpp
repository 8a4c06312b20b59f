/*
 * Cuts one fuzz input into pieces by moving a single position forward, so the order of the calls
 * decides which bytes each one gets.
 */
#include "fuzz/support/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

FuzzInput::FuzzInput(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

int FuzzInput::choose(int count)
{
    if (m_position >= m_size || count <= 0) {
        return 0;
    }
    // The remainder stays below count: byte 200 with a count of 12 gives 8.
    return m_data[m_position++] % count;
}

QByteArray FuzzInput::line()
{
    std::size_t end = m_position;
    while (end < m_size && m_data[end] != '\n') {
        ++end;
    }
    QByteArray taken = bytesOf(m_data + m_position, end - m_position);
    // Steps over the line feed, which is not part of the result. Without one the position stops at
    // m_size, and later reads give 0 or empty arrays.
    m_position = end < m_size ? end + 1 : end;
    return taken;
}

QByteArray FuzzInput::rest()
{
    QByteArray taken = bytesOf(m_data + m_position, m_size - m_position);
    m_position = m_size;
    return taken;
}

QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

QString textOf(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz target broke a promise: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
