// A backend answer as every operation first reads it (the version refusal check, then the body
// decoded in its charset as JSON) and as the gates read a 401 or a 426 before anyone else.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "app/backend/backend_errors.h"
#include "app/backend/json_answer.h"

#include <array>

namespace {

constexpr std::array kStatuses{200, 201, 400, 401, 403, 404, 409, 422, 426, 429, 500, 503};

} // namespace

ZEMBREL_FUZZ_TARGET(backend_answer)
{
    fuzz::FuzzInput input(data, size);
    backend::HttpResponse response;
    response.statusCode = kStatuses.at(static_cast<std::size_t>(input.choose(kStatuses.size())));
    // The content type is the answer's first line: the charset in it picks the decoding.
    response.headers.insert(QStringLiteral("content-type"), QString::fromLatin1(input.line()));
    response.body = input.rest();

    try {
        const QJsonValue body = backend::checkedJsonBody(response);
        (void)backend::asJsonObject(body);
    } catch (const backend::UnsupportedVersionError &refusal) {
        fuzz::require(!refusal.message().isEmpty(), "a refusal has a message");
        fuzz::require(backend::isVersionError(refusal), "a refusal reads as one");
    } catch (const std::runtime_error &) {
    }

    // The gates read the body as strict UTF-8, whatever the content type says.
    const QString gateBody = backend::decodeUtf8(response.body).value_or(QString());
    if (response.statusCode == 426) {
        fuzz::require(backend::parseUnsupportedVersion(426, gateBody).has_value(), "every 426 is a refusal");
    }
    fuzz::require(!backend::sessionEndMessage(gateBody).isEmpty(), "a session end has a message");
    (void)backend::bodyTextOrEmpty(response);
}
