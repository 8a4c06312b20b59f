#include "app/servers/iso_date_time.h"

#include <limits>

namespace servers {

namespace {

// ISO years count 0000 as 1 BC; QDate has no year 0 and calls 1 BC -1.
int qtYearOf(int isoYear) { return isoYear <= 0 ? isoYear - 1 : isoYear; }
int isoYearOf(int qtYear) { return qtYear < 0 ? qtYear + 1 : qtYear; }

// Reads the text left to right. Plain code rather than a shared regular expression, because
// catalogue lists are parsed on worker threads, several at a time.
class Reader final {
public:
    explicit Reader(QStringView text) : m_text(text) {}

    [[nodiscard]] bool atEnd() const { return m_position == m_text.size(); }

    bool take(QChar character)
    {
        if (!atEnd() && m_text.at(m_position) == character) {
            ++m_position;
            return true;
        }
        return false;
    }

    bool takeAny(QStringView characters)
    {
        if (!atEnd() && characters.contains(m_text.at(m_position))) {
            ++m_position;
            return true;
        }
        return false;
    }

    // The run of digits starting here, at least `minimum` and at most `maximum` long.
    std::optional<QStringView> digits(qsizetype minimum, qsizetype maximum)
    {
        qsizetype end = m_position;
        while (end < m_text.size() && end - m_position < maximum && m_text.at(end).isDigit()
               && m_text.at(end).unicode() < 128) {
            ++end;
        }
        if (end - m_position < minimum) {
            return std::nullopt;
        }
        const QStringView run = m_text.sliced(m_position, end - m_position);
        m_position = end;
        return run;
    }

    std::optional<int> number(qsizetype length)
    {
        const std::optional<QStringView> run = digits(length, length);
        return run ? std::optional(run->toInt()) : std::nullopt;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

std::optional<QDate> readDate(Reader &reader)
{
    const bool negative = reader.take(QLatin1Char('-'));
    const bool signedYear = negative || reader.take(QLatin1Char('+'));
    // An unsigned year has four digits; a signed one may be expanded to six.
    const std::optional<QStringView> yearDigits = reader.digits(4, signedYear ? 6 : 4);
    if (!yearDigits || !reader.take(QLatin1Char('-'))) {
        return std::nullopt;
    }
    const std::optional<int> month = reader.number(2);
    if (!month || !reader.take(QLatin1Char('-'))) {
        return std::nullopt;
    }
    const std::optional<int> day = reader.number(2);
    if (!day) {
        return std::nullopt;
    }
    const int year = negative ? -yearDigits->toInt() : yearDigits->toInt();
    const QDate date(qtYearOf(year), *month, *day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// The time of day on `date` in UTC, before any offset is applied.
std::optional<QDateTime> readTime(Reader &reader, const QDate &date)
{
    const std::optional<int> hour = reader.number(2);
    if (!hour || !reader.take(QLatin1Char(':'))) {
        return std::nullopt;
    }
    const std::optional<int> minute = reader.number(2);
    if (!minute) {
        return std::nullopt;
    }
    int second = 0;
    int millisecond = 0;
    if (reader.take(QLatin1Char(':'))) {
        const std::optional<int> seconds = reader.number(2);
        if (!seconds) {
            return std::nullopt;
        }
        second = *seconds;
        if (reader.takeAny(u".,")) {
            // Any number of fraction digits; milliseconds are what a QDateTime keeps.
            const std::optional<QStringView> fraction = reader.digits(1, std::numeric_limits<int>::max());
            if (!fraction) {
                return std::nullopt;
            }
            millisecond = fraction->left(3).toString().leftJustified(3, QLatin1Char('0')).toInt();
        }
    }
    // "24:00:00" is the end of the day and "...:60" a leap second: both name the next moment.
    const bool endOfDay = *hour == 24 && *minute == 0 && second == 0 && millisecond == 0;
    const bool leapSecond = second == 60;
    const QTime time(endOfDay ? 0 : *hour, *minute, leapSecond ? 59 : second, millisecond);
    if (!time.isValid()) {
        return std::nullopt;
    }
    const QDateTime moment(endOfDay ? date.addDays(1) : date, time, Qt::UTC);
    return leapSecond ? moment.addSecs(1) : moment;
}

// Seconds east of UTC: "Z", "+02:00", "+0200", "+02"; no zone at all reads as UTC.
std::optional<int> readOffset(Reader &reader)
{
    if (reader.atEnd() || reader.takeAny(u"Zz")) {
        return 0;
    }
    const bool negative = reader.take(QLatin1Char('-'));
    if (!negative && !reader.take(QLatin1Char('+'))) {
        return std::nullopt;
    }
    const std::optional<int> hours = reader.number(2);
    if (!hours || *hours > 23) {
        return std::nullopt;
    }
    int minutes = 0;
    if (!reader.atEnd()) {
        reader.take(QLatin1Char(':'));
        const std::optional<int> offsetMinutes = reader.number(2);
        if (!offsetMinutes || *offsetMinutes > 59) {
            return std::nullopt;
        }
        minutes = *offsetMinutes;
    }
    const int seconds = *hours * 3600 + minutes * 60;
    return negative ? -seconds : seconds;
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(QStringView text)
{
    Reader reader(text);
    const std::optional<QDate> date = readDate(reader);
    if (!date) {
        return std::nullopt;
    }
    if (reader.atEnd()) {
        return QDateTime(*date, QTime(0, 0), Qt::UTC);
    }
    if (!reader.takeAny(u"Tt ")) {
        return std::nullopt;
    }
    const std::optional<QDateTime> moment = readTime(reader, *date);
    if (!moment) {
        return std::nullopt;
    }
    const std::optional<int> offset = readOffset(reader);
    if (!offset || !reader.atEnd()) {
        return std::nullopt;
    }
    return moment->addSecs(-*offset);
}

QString isoDateTimeText(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    const int year = isoYearOf(utc.date().year());
    QString yearText = QStringLiteral("%1").arg(qAbs(year), 4, 10, QLatin1Char('0'));
    if (year < 0) {
        yearText.prepend(QLatin1Char('-'));
    } else if (year > 9999) {
        yearText.prepend(QLatin1Char('+'));
    }
    return yearText + utc.toString(QStringLiteral("-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace servers
