/*
 * Asks the backend whether this version may still be used and turns the answer into an update
 * decision. fetchVersionCheck() sends the request, versionCheckAnswer() normalises the response
 * into a map, and versionDecision() reduces that map to a forced update, an optional one or
 * nothing. checkForceUpdate() joins these steps around a process-wide cache. The cache holds the
 * normalised answer, not the decision, so the decision is worked out again on each call.
 */
#include "app/startup/app_version_check.h"

#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_client.h"
#include "app/backend/json_answer.h"
#include "app/core/app_config.h"
#include "app/core/json_text.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/profile/sign_in_answer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace startup {

namespace {

// The two fields are separate because an empty answer with fetched set has its own meaning: the
// backend was asked, and either gave nothing usable or has not replied yet.
struct VersionCheckCache {
    std::optional<QVariantMap> answer;
    bool fetched = false;
};

VersionCheckCache &cache()
{
    static VersionCheckCache instance;
    return instance;
}

// Reads "v2.10.3-beta4" as 2, 10, 3, 4: the letters only separate, and the empty piece before the
// first digit is skipped. A text without digits gives an empty list.
QList<qint64> versionNumbers(const QString &version)
{
    static const QRegularExpression separators(QStringLiteral("[^0-9]+"));
    QList<qint64> numbers;
    for (const QString &piece : version.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok, 10);
        numbers.append(ok ? number : 0);
    }
    return numbers;
}

QJsonObject levelOf(const QJsonObject &object, const char *key)
{
    return backend::asJsonObject(object.value(QLatin1String(key)));
}

QString textOf(const QJsonObject &object, const char *key) { return core::jsonText(object.value(QLatin1String(key))); }

// Stands in for a 426 whose body cannot be read as an object. It has the same nesting as a backend
// answer, so versionDecision() handles it without a special case and shows the default message.
QVariantMap unknownForcedAnswer()
{
    const QJsonObject versionCheck{{QStringLiteral("status"), QStringLiteral("unknown")},
                                   {QStringLiteral("force_update"), true},
                                   {QStringLiteral("message"), backend::UnsupportedVersionError::defaultMessage()}};
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("http_status"), 426},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("version_check"), versionCheck}}}}
        .toVariantMap();
}

} // namespace

bool isUpdateAvailable(const QString &latestVersion, const QString &appVersion)
{
    const QList<qint64> app = versionNumbers(appVersion);
    const QList<qint64> latest = versionNumbers(latestVersion);
    // For app "1.9" and latest "1.10.0" the second position decides: 9 < 10, so an update is
    // available, where a text comparison would say otherwise. "2" and "2.0" are equal at both
    // positions and give false.
    for (qsizetype i = 0; i < std::max(app.size(), latest.size()); ++i) {
        const qint64 mine = i < app.size() ? app[i] : 0;
        const qint64 theirs = i < latest.size() ? latest[i] : 0;
        if (mine != theirs) {
            return mine < theirs;
        }
    }
    return false;
}

std::optional<QVariantMap> versionCheckAnswer(const backend::HttpResponse &response)
{
    logSink(QStringLiteral("Version Check Status Code: %1").arg(response.statusCode));
    if (response.statusCode == 200) {
        const QJsonValue decoded = backend::decodeJsonBody(response);
        if (decoded.isObject()) {
            QJsonObject answer = decoded.toObject();
            // Replaces a field of the same name in the body, so versionDecision() sees the real
            // HTTP status and not one the backend wrote.
            answer.insert(QStringLiteral("http_status"), 200);
            logSink(QStringLiteral("Version Check Success: ") + core::redactedJsonText(answer));
            return answer.toVariantMap();
        }
        logSink(QStringLiteral("Version Check Success (non-map): ") + core::redactedJsonText(decoded));
        // Valid JSON that is not an object, such as an array, is wrapped so that the caller still
        // receives a map.
        return QJsonObject{
            {QStringLiteral("success"), true}, {QStringLiteral("http_status"), 200}, {QStringLiteral("data"), decoded}}
            .toVariantMap();
    }
    const QString body = backend::bodyTextOrEmpty(response);
    if (response.statusCode == 426) {
        logSink(QStringLiteral("Version Check 426: ") + core::redactSecrets(body));
        // Malformed text yields a null document, so the isObject() test catches it together with
        // arrays. The status alone is enough to force the update; the body only adds details.
        const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
        if (!document.isObject()) {
            return unknownForcedAnswer();
        }
        QJsonObject answer = document.object();
        answer.insert(QStringLiteral("http_status"), 426);
        const QJsonValue success = answer.value(QLatin1String("success"));
        // Only a missing or null "success" is filled in; an explicit false from the backend stays.
        if (success.isUndefined() || success.isNull()) {
            answer.insert(QStringLiteral("success"), true);
        }
        return answer.toVariantMap();
    }
    logSink(QStringLiteral("Version Check Failed: %1 - ").arg(response.statusCode) + core::redactSecrets(body));
    return std::nullopt;
}

QCoro::Task<std::optional<QVariantMap>> fetchVersionCheck(core::AppConfig config)
{
    try {
        QCoro::Task<backend::HttpResponse> sending = backend::http::fetch(
            backend::endpointRequest(config, backend::endpoints::kVersionCheck, backend::commonHeaders(config)));
        const backend::HttpResponse response = co_await std::move(sending);
        co_return versionCheckAnswer(response);
    } catch (const std::exception &error) {
        // Failures while sending and while decoding a 200 both end here, so the caller cannot tell
        // them from a status that gives no answer.
        logSink(QStringLiteral("Version Check Error: ") + core::loggableErrorText(error));
    }
    co_return std::nullopt;
}

std::optional<QVariantMap> versionDecision(const std::optional<QVariantMap> &answer, const QString &appVersion)
{
    if (!answer) {
        return std::nullopt;
    }
    const QJsonObject json = QJsonObject::fromVariantMap(*answer);
    const QJsonObject versionCheck = levelOf(levelOf(json, "data"), "version_check");
    const QString latest = textOf(versionCheck, "latest_version");
    const QString message = textOf(versionCheck, "message");
    const QString download = textOf(versionCheck, "download_url");
    const QString status = textOf(versionCheck, "status").toLower();
    // Any one of the three conditions forces the update, whatever the version numbers say.
    // "force_update" has to be a JSON true; the text "true" or the number 1 does not count. The
    // status was lower-cased above, so "Unknown" matches too.
    const bool forced = json.value(QLatin1String("http_status")).toInt() == 426
                        || versionCheck.value(QLatin1String("force_update")) == QJsonValue(true)
                        || status == QLatin1String("unknown");
    const auto decision = [&](bool force) {
        return QVariantMap{{QStringLiteral("forceUpdate"), force},
                           {QStringLiteral("latestVersion"), latest},
                           {QStringLiteral("downloadUrl"), download},
                           {QStringLiteral("message"), message}};
    };
    if (forced) {
        return decision(true);
    }
    // Reached only when nothing forces the update. Latest "1.4.0" against app "1.3.9" gives an
    // optional offer; without a latest version there is nothing to compare and no offer.
    if (!latest.isEmpty() && isUpdateAvailable(latest, appVersion)) {
        return decision(false);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QVariantMap>> checkForceUpdate(core::AppConfig config, bool forceRefresh)
{
    try {
        VersionCheckCache &state = cache();
        if (forceRefresh || !state.fetched) {
            // A caller arriving during the wait gets a decision from the answer still held: none
            // on the first check, the previous one during a refresh.
            state.fetched = true;
            QCoro::Task<std::optional<QVariantMap>> fetching = fetchVersionCheck(config);
            // The result is stored even when empty, so a failed refresh replaces an earlier
            // answer. If resetVersionCheckCache() runs during the wait, the answer is still stored
            // but the flag stays false, and the next call asks again.
            state.answer = co_await std::move(fetching);
        }
        co_return versionDecision(cache().answer, config.appVersion);
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error checking force update: ") + core::loggableErrorText(error));
    }
    co_return std::nullopt;
}

void resetVersionCheckCache()
{
    cache().answer.reset();
    cache().fetched = false;
}

} // namespace startup
