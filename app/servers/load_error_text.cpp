/*
 * Turns an exception into one sentence for the user, testing the specific cases before the general
 * ones. Version refusals come first, then known phrases in the cleaned text, and a text that
 * matches nothing is shown as it stands. The phrases depend on the wording of listFailureMessage
 * and networkErrorTail, so both sides must change together.
 */
#include "app/servers/load_error_text.h"

#include "app/backend/backend_errors.h"

#include <QRegularExpression>

namespace servers {

namespace {

const QString kTryAgain = QStringLiteral("Could not load locations. Please try again.");

// The error's text without the "Exception:" markers that wrapping layers put in front of it.
QString withoutExceptionMarkers(const QString &text)
{
    static const QRegularExpression leading(QStringLiteral("^Exception:\\s*"));
    static const QRegularExpression anywhere(QStringLiteral("Exception:\\s*"));
    QString cleaned = text;
    cleaned.remove(leading);
    cleaned.remove(anywhere);
    return cleaned.trimmed();
}

} // namespace

QString describeLoadError(const std::exception &error)
{
    // A refusal's own message takes precedence over the default one given below for other version
    // errors.
    if (const auto *refusal = dynamic_cast<const backend::UnsupportedVersionError *>(&error)) {
        return refusal->message();
    }
    const QString text = withoutExceptionMarkers(QString::fromUtf8(error.what()));
    if (backend::isVersionError(error)) {
        return backend::UnsupportedVersionError::defaultMessage();
    }
    // The search words must stay in lower case, since they are compared with this lowered copy.
    const QString lower = text.toLower();
    for (const char *word : {"network error", "socket", "timed out", "timeout"}) {
        if (lower.contains(QLatin1String(word))) {
            return QStringLiteral("Could not reach the server. Check your connection and try again.");
        }
    }
    if (lower.contains(QLatin1String("no authentication token"))) {
        return QStringLiteral("Please sign in again.");
    }
    // A backend error body (JSON) inside the message is not for the user.
    if (text.contains(QLatin1Char('{')) && text.contains(QLatin1String("Failed to load"))) {
        return kTryAgain;
    }
    return text.isEmpty() ? kTryAgain : text;
}

QString describeLoadError(const std::exception_ptr &error)
{
    // std::rethrow_exception must not be given an empty pointer.
    if (!error) {
        return kTryAgain;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        // Catching by reference keeps the real type, which the other overload's dynamic_cast
        // needs.
        return describeLoadError(failure);
    } catch (...) {
        return kTryAgain;
    }
}

} // namespace servers
