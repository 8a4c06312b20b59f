#include "plugins/wireguard/command_key_filter.h"

#include <array>

namespace plugins::wireguard {

namespace {

constexpr std::array<const char *, 5> kDroppedKeys{"PreUp", "PostUp", "PreDown", "PostDown", "SaveConfig"};

// The key a line sets, as wg-quick reads it: comment removed, the text before the first "="
// (the whole line without one), with every white-space character taken out.
QString keyOf(const QString &line)
{
    QString setting = line;
    if (const qsizetype comment = setting.indexOf(QLatin1Char('#')); comment >= 0) {
        setting.truncate(comment);
    }
    if (const qsizetype equals = setting.indexOf(QLatin1Char('=')); equals >= 0) {
        setting.truncate(equals);
    }
    QString key;
    for (const QChar c : std::as_const(setting)) {
        if (!c.isSpace()) {
            key.append(c);
        }
    }
    return key;
}

} // namespace

CommandKeyFilterResult dropCommandKeys(const QString &config)
{
    CommandKeyFilterResult result;
    QStringList kept;
    for (const QString &line : config.split(QLatin1Char('\n'))) {
        const QString key = keyOf(line);
        bool dropped = false;
        for (const char *command : kDroppedKeys) {
            if (key.compare(QLatin1String(command), Qt::CaseInsensitive) == 0) {
                result.droppedKeys.append(QLatin1String(command));
                dropped = true;
                break;
            }
        }
        if (!dropped) {
            kept.append(line);
        }
    }
    result.config = kept.join(QLatin1Char('\n'));
    return result;
}

} // namespace plugins::wireguard
