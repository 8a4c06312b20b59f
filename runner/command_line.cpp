/*
 * Turns the raw argument bytes into text, one entry per argument, so a bad one keeps its position;
 * the argc/argv form only skips the program path and delegates to the other.
 */
#include "runner/command_line.h"

#include <QStringDecoder>

namespace runner {

QStringList argumentsAsUtf8(const std::vector<QByteArray> &argumentsAfterProgram)
{
    QStringList converted;
    converted.reserve(qsizetype(argumentsAfterProgram.size()));
    for (const QByteArray &argument : argumentsAfterProgram) {
        // Stateless makes a sequence cut off at the end of an argument an error instead of input
        // still awaited.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(argument);
        converted.append(decoder.hasError() ? QString() : text);
    }
    return converted;
}

QStringList argumentsAsUtf8(int argc, char **argv)
{
    std::vector<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return argumentsAsUtf8(arguments);
}

} // namespace runner
