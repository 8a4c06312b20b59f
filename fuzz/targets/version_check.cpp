// The answer of /api/app/version-check as the start-up reads it, and the decision drawn from it
// for this client's version.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "app/startup/app_version_check.h"

#include <array>

namespace {

// Picked by the first input byte modulo the size, so byte 4 gives index 1, status 426. Adding or
// reordering entries changes what saved inputs mean.
constexpr std::array kStatuses{200, 426, 500};
constexpr std::array kContentTypes{"application/json", "application/json; charset=utf-8", "text/plain", ""};

} // namespace

ZEMBREL_FUZZ_TARGET(version_check)
{
    fuzz::FuzzInput input(data, size);
    backend::HttpResponse response;
    response.statusCode = kStatuses.at(static_cast<std::size_t>(input.choose(kStatuses.size())));
    // Uses the second byte; the body starts after it.
    response.headers.insert(
        QStringLiteral("content-type"),
        QString::fromLatin1(kContentTypes.at(static_cast<std::size_t>(input.choose(kContentTypes.size())))));
    response.body = input.rest();

    std::optional<QVariantMap> answer;
    try {
        answer = startup::versionCheckAnswer(response);
    } catch (const std::runtime_error &) {
        // An answer that throws ends the run here, so the 426 check below covers only answers that
        // were read.
        return;
    }
    const std::optional<QVariantMap> decision = startup::versionDecision(answer, QStringLiteral("1.2.7"));
    if (decision) {
        // A missing latestVersion becomes an empty string, which the comparison must also survive
        // on either side.
        const QString latest = decision->value(QStringLiteral("latestVersion")).toString();
        (void)startup::isUpdateAvailable(latest, QStringLiteral("1.2.7"));
        (void)startup::isUpdateAvailable(QStringLiteral("1.2.7"), latest);
    }
    if (response.statusCode == 426) {
        // The decision is tested first because an empty optional must not be dereferenced; having
        // none fails the check too.
        fuzz::require(decision && decision->value(QStringLiteral("forceUpdate")).toBool(), "a 426 forces the update");
    }
}
