#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace runner {

// The arguments after the program path, as text. Each must be valid UTF-8; one that is not
// becomes the empty text rather than a guess at what was meant.
[[nodiscard]] QStringList argumentsAsUtf8(const std::vector<QByteArray> &argumentsAfterProgram);
[[nodiscard]] QStringList argumentsAsUtf8(int argc, char **argv);

} // namespace runner
