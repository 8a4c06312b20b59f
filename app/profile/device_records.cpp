/*
 * Turns the backend's device answers into one list with a single current entry, and reads single
 * fields out of device records. normaliseDevices runs the helpers in a fixed order: extract the
 * objects, choose one current index, stamp that choice on every record, then collapse records that
 * share a key. The stamping has to come before the collapsing, because the collapse reads the
 * stamped flag to decide which duplicate survives. The functions work on the values passed in and
 * keep no state between calls.
 */
#include "app/profile/device_records.h"
#include "app/core/json_text.h"

#include "app/backend/json_answer.h"
#include "app/profile/sign_in_answer.h"

#include <QHash>

#include <cmath>

namespace profile {

namespace {

// Counts as no fingerprint at all: two records carrying it are neither matched to this computer
// nor merged because of it.
const QString kUnknownFingerprint = QStringLiteral("unknown_fingerprint");

QString field(const QJsonObject &record, const char *key) { return core::jsonText(record.value(QLatin1String(key))); }

bool isUsableFingerprint(const QString &fingerprint)
{
    return !fingerprint.isEmpty() && fingerprint != kUnknownFingerprint;
}

// The first key present decides, whatever its value: {"devices": null, "data": [...]} gives an
// empty list, since toArray() of a non-array is empty and the search has already stopped.
QJsonArray deviceList(const QJsonValue &body)
{
    QJsonValue list = body;
    if (!body.isArray()) {
        const QJsonObject object = backend::asJsonObject(body);
        for (const char *key : {"devices", "data", "active_devices"}) {
            if (object.contains(QLatin1String(key))) {
                list = object.value(QLatin1String(key));
                break;
            }
        }
    }
    QJsonArray records;
    for (const QJsonValue &element : list.toArray()) {
        if (element.isObject()) {
            records.append(element);
        }
    }
    return records;
}

// A null "current_device_id" counts as absent and lets the nested object's "id" answer instead.
// The empty optional keeps "no id given" apart from an id whose text is empty.
std::optional<QString> currentDeviceId(const QJsonValue &body)
{
    const QJsonObject object = backend::asJsonObject(body);
    QJsonValue id = object.value(QLatin1String("current_device_id"));
    if ((id.isUndefined() || id.isNull()) && object.value(QLatin1String("current_device")).isObject()) {
        id = object.value(QLatin1String("current_device")).toObject().value(QLatin1String("id"));
    }
    if (id.isUndefined() || id.isNull()) {
        return std::nullopt;
    }
    return core::jsonText(id);
}

// Runs one full pass per kind of evidence, so stronger evidence late in the list beats weaker
// evidence early in it. If record 0 matches the local device id but record 2 is flagged by the
// backend, the result is 2. Within a pass the first match wins.
qsizetype currentIndex(const QJsonArray &records, const std::optional<QString> &currentId, const QString &localDeviceId,
                       const QString &localFingerprint)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QJsonObject record = records.at(i).toObject();
        // Only a JSON true counts as a flag here, not 1 or "true". The contains() test keeps a
        // record without an "id" out of the comparison with the current id.
        if (record.value(QLatin1String("is_current")) == QJsonValue(true)
            || record.value(QLatin1String("is_current_device")) == QJsonValue(true)
            || (currentId && record.contains(QLatin1String("id")) && field(record, "id") == *currentId)) {
            return i;
        }
    }
    if (!localDeviceId.isEmpty()) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QString deviceId = field(records.at(i).toObject(), "device_id");
            if (!deviceId.isEmpty() && deviceId == localDeviceId) {
                return i;
            }
        }
    }
    if (isUsableFingerprint(localFingerprint)) {
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QString fingerprint = field(records.at(i).toObject(), "device_fingerprint");
            if (!fingerprint.isEmpty() && fingerprint == localFingerprint) {
                return i;
            }
        }
    }
    // No record has this index, so the caller's comparison marks them all as not current.
    return -1;
}

// Tries the most specific identity first and falls back step by step, ending with the record's own
// "id". Name and platform are trimmed and lower-cased, so "Office PC " on "Windows" gives "office
// pc__windows". The name "unknown device" is passed over, as it would group records that have
// nothing else in common.
QString duplicateKey(const QJsonObject &record)
{
    const QString fingerprint = field(record, "device_fingerprint");
    if (isUsableFingerprint(fingerprint)) {
        return fingerprint;
    }
    const QString deviceId = field(record, "device_id");
    if (!deviceId.isEmpty()) {
        return deviceId;
    }
    const QString name = field(record, "device_name").trimmed().toLower();
    const QString platform = field(record, "platform").trimmed().toLower();
    if (!name.isEmpty() && name != QLatin1String("unknown device") && !platform.isEmpty()) {
        return name + QStringLiteral("__") + platform;
    }
    const QString model = field(record, "device_model").trimmed().toLower();
    if (!model.isEmpty() && !platform.isEmpty()) {
        return model + QStringLiteral("__") + platform;
    }
    return field(record, "id");
}

} // namespace

bool isTruthy(const QJsonValue &value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toDouble() == 1.0;
    }
    const QString text = core::jsonText(value).trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes");
}

QString firstNonEmptyField(const QJsonObject &record, const QStringList &keys, const QString &fallback)
{
    for (const QString &key : keys) {
        const QString text = core::jsonText(record.value(key)).trimmed();
        if (!text.isEmpty() && text != QLatin1String("null")) {
            return text;
        }
    }
    return fallback;
}

std::optional<qint64> deviceIdOf(const QJsonObject &record)
{
    // Presence decides, not the value: a record with a null "id" does not fall back to
    // "device_id".
    const QJsonValue id = record.contains(QLatin1String("id")) ? record.value(QLatin1String("id"))
                                                               : record.value(QLatin1String("device_id"));
    if (id.isDouble()) {
        const double number = id.toDouble();
        // The bound lies just below 2^53 (about 9.007e15), under which a double holds whole
        // numbers exactly, so the cast loses nothing. 42.0 gives 42, while 12.5 gives no id.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) {
            return qint64(number);
        }
        return std::nullopt;
    }
    bool ok = false;
    const qint64 parsed = core::jsonText(id).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// Judges one record by itself, so several records of the same list can pass, whereas currentIndex
// picks at most one.
bool isCurrentDevice(const QJsonObject &record, const QString &localFingerprint, const QString &localDeviceId)
{
    if (isTruthy(record.value(QLatin1String("is_current")))
        || isTruthy(record.value(QLatin1String("is_current_device")))) {
        return true;
    }
    const QString deviceId = field(record, "device_id");
    if (!localDeviceId.isEmpty() && !deviceId.isEmpty() && deviceId == localDeviceId) {
        return true;
    }
    const QString fingerprint = field(record, "device_fingerprint");
    return isUsableFingerprint(localFingerprint) && !fingerprint.isEmpty() && fingerprint == localFingerprint;
}

QJsonArray normaliseDevices(const QJsonValue &body, const QString &localDeviceId, const QString &localFingerprint)
{
    QJsonArray records = deviceList(body);
    const qsizetype current = currentIndex(records, currentDeviceId(body), localDeviceId, localFingerprint);
    for (qsizetype i = 0; i < records.size(); ++i) {
        QJsonObject record = records.at(i).toObject();
        // Overwrites whatever the backend sent, so at most one record carries true from here on.
        record.insert(QStringLiteral("is_current"), i == current);
        records.replace(i, record);
    }

    QJsonArray result;
    // Maps each key to its index in the result. The indexes stay valid because the result only
    // grows at its end or has an entry replaced in place.
    QHash<QString, qsizetype> positions;
    for (const QJsonValue &value : std::as_const(records)) {
        const QJsonObject record = value.toObject();
        const QString key = duplicateKey(record);
        // Without a key nothing shows that the record is a duplicate, so it is kept.
        if (key.isEmpty()) {
            result.append(record);
        } else if (const auto seen = positions.constFind(key); seen == positions.cend()) {
            positions.insert(key, result.size());
            // A later duplicate is dropped unless it is the current device, which then takes over
            // the earlier position: keys A, B, A with the last one current give the current A,
            // then B.
            result.append(record);
        } else if (record.value(QLatin1String("is_current")).toBool()) {
            result.replace(*seen, record);
        }
    }
    return result;
}

} // namespace profile
