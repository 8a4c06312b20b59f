/*
 * Turns response bytes into text, or into an error message when the charset is refused or the
 * bytes do not fit it. The content type is split into a lower-case essence and charset, and the
 * essence only matters for picking a default charset. ASCII is checked by hand; other charsets go
 * through the strict decoder that decodeUtf8 uses too.
 */
#include "app/backend/body_text.h"

#include <QList>
#include <QStringDecoder>
#include <QStringView>

namespace backend {

namespace {

struct MediaType {
    QString essence; // "type/subtype", lower case
    QString charset; // lower case, "" when absent
};

// `Application/JSON; Charset="UTF-8"` gives essence "application/json" and charset "utf-8". An
// empty content type leaves both empty.
MediaType parseMediaType(const QString &contentType)
{
    const QList<QStringView> parts = QStringView(contentType).split(u';');
    MediaType media{.essence = parts.value(0).trimmed().toString().toLower(), .charset = {}};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || parameter.left(equals).trimmed().compare(u"charset", Qt::CaseInsensitive) != 0) {
            continue;
        }
        QStringView value = parameter.mid(equals + 1).trimmed();
        // A lone quote both starts and ends the value; the size test keeps it from counting as a
        // pair.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
            value = value.mid(1, value.size() - 2);
        }
        // The loop goes on, so the last charset parameter wins.
        media.charset = value.toString().toLower();
    }
    return media;
}

bool isJson(const QString &essence) { return essence == u"application/json" || essence.endsWith(u"+json"); }

std::optional<QString> decodeStrict(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    // decode() is lazy: the conversion runs on assignment to the QString, so hasError() must be
    // asked afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<QString> decodeUtf8(const QByteArray &bytes) { return decodeStrict(bytes, QStringConverter::Utf8); }

BodyText decodeBodyText(const QByteArray &bytes, const QString &contentType)
{
    const MediaType media = parseMediaType(contentType);
    QString charset = media.charset;
    if (charset.isEmpty()) {
        charset = isJson(media.essence) ? QStringLiteral("utf-8") : QStringLiteral("iso-8859-1");
    }
    if (charset == u"us-ascii" || charset == u"ascii") {
        for (const char byte : bytes) {
            // Where char is signed, 0x80 would compare as -128 and pass without the cast.
            if (static_cast<unsigned char>(byte) > 0x7F) {
                return {.text = {}, .error = QStringLiteral("the body is not valid US-ASCII")};
            }
        }
        return {.text = QString::fromLatin1(bytes), .error = {}};
    }
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(charset.toLatin1());
    // System is the machine's own locale encoding, which would make the result depend on the
    // computer.
    if (!encoding || *encoding == QStringConverter::System) {
        return {.text = {}, .error = QStringLiteral("unsupported charset \"%1\"").arg(charset)};
    }
    std::optional<QString> text = decodeStrict(bytes, *encoding);
    if (!text) {
        return {.text = {}, .error = QStringLiteral("the body is not valid %1").arg(charset)};
    }
    return {.text = std::move(*text), .error = {}};
}

} // namespace backend
