/*
 * Converts requests and replies to single JSON lines and back. Both encoders finish in asLine, and
 * both decoders start in objectOf, which accepts nothing but a JSON object. decodeRequest is
 * strict, checking the version and then the command's name, and explains a refusal in words.
 * decodeReply is lenient and fills in defaults for missing fields.
 */
#include "control/control_protocol.h"

#include <QJsonDocument>

namespace control {

namespace {
// Encoders and decoders share these names, which are part of the protocol: renaming one breaks the
// exchange with a program that still uses the old name.
constexpr auto kVersionField = "v";
constexpr auto kIdField = "id";
constexpr auto kCommandField = "command";
constexpr auto kArgumentsField = "arguments";
constexpr auto kOkField = "ok";
constexpr auto kResultField = "result";
constexpr auto kErrorField = "error";

// Compact output has no line breaks, and one inside a string is escaped, so the '\n' added here is
// the line's only one and marks its end.
QByteArray asLine(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

std::optional<QJsonObject> objectOf(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    // Valid JSON that is not an object, such as an array, is turned down as well.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}
DecodedRequest refused(qint64 id, QString problem)
{
    return {.request = std::nullopt, .id = id, .problem = std::move(problem)};
}
} // namespace

QByteArray encodeRequest(const Request &request)
{
    return asLine(QJsonObject{{QLatin1String(kVersionField), kProtocolVersion},
                              {QLatin1String(kIdField), request.id},
                              {QLatin1String(kCommandField), request.command},
                              {QLatin1String(kArgumentsField), request.arguments}});
}

QByteArray encodeReply(const Reply &reply)
{
    QJsonObject object{{QLatin1String(kVersionField), kProtocolVersion},
                       {QLatin1String(kIdField), reply.id},
                       {QLatin1String(kOkField), reply.ok}};
    // A reply carries either a result or an error, never both, and ok tells the reader which to
    // expect.
    if (reply.ok) {
        object.insert(QLatin1String(kResultField), reply.result);
    } else {
        object.insert(QLatin1String(kErrorField), reply.error);
    }
    return asLine(object);
}

DecodedRequest decodeRequest(const QByteArray &line)
{
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object) {
        // An unreadable line yields no id, so 0 stands in.
        return refused(0, QStringLiteral("The client could not read the command."));
    }
    // Read before the checks below, so that a refusal still carries the request's id. A missing id
    // reads as 0.
    const qint64 id = object->value(QLatin1String(kIdField)).toInteger();
    // A missing or non-numeric version reads as 0 and so fails the comparison with 1.
    const int version = object->value(QLatin1String(kVersionField)).toInt();
    if (version != kProtocolVersion) {
        // The first arg() fills %1 with this client's version and the second fills %2 with the
        // sender's: a request with version 2 is told "speaks version 1 of the command protocol,
        // not 2".
        return refused(id, QStringLiteral("The running client speaks version %1 of the command protocol, not %2; "
                                          "use the command line of the same release.")
                               .arg(kProtocolVersion)
                               .arg(version));
    }
    const QString command = object->value(QLatin1String(kCommandField)).toString();
    // Also catches a command field that is missing or not a string, since toString() then gives an
    // empty string.
    if (command.isEmpty()) {
        return refused(id, QStringLiteral("The command has no name."));
    }
    // Missing arguments become an empty object, so they are no reason to refuse here.
    return {.request = Request{.id = id,
                               .command = command,
                               .arguments = object->value(QLatin1String(kArgumentsField)).toObject()},
            .id = id,
            .problem = {}};
}

std::optional<Reply> decodeReply(const QByteArray &line)
{
    // A client of another version still answers in this shape, if only to say it does not
    // understand: its message is worth showing.
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object) {
        return std::nullopt;
    }
    // The version is deliberately not compared. A missing ok reads as false, so an incomplete
    // answer counts as a failure.
    return Reply{.id = object->value(QLatin1String(kIdField)).toInteger(),
                 .ok = object->value(QLatin1String(kOkField)).toBool(),
                 .result = object->value(QLatin1String(kResultField)).toObject(),
                 .error = object->value(QLatin1String(kErrorField)).toString()};
}

} // namespace control
