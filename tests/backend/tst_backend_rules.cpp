/*
 * Checks the rules that backend requests, answers and log lines must follow, mostly as tables of
 * inputs and expected results. URLs are sorted into backend and foreign hosts, which decides
 * whether a refused version or an unauthorized answer is reported. Requests are checked for their
 * headers and for path arguments that must stay in their segment, and answers for version refusals
 * and session endings. The last group covers redaction, first as a plain text function and then
 * through the log sink, whose lines cross from worker threads to the main thread. The tests need
 * no network, and the URL and header cases share one fixed configuration.
 */
#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/json_answer.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"

#include <QJsonArray>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace backend;

namespace {

// Starts from the production defaults and replaces just the hosts, so the other values, such as
// the version that headers() expects, are the real defaults.
core::AppConfig testConfig()
{
    core::AppConfig config = core::AppConfig::productionDefaults();
    config.backendBaseUrl = QUrl(QStringLiteral("https://api.zembrel.test"));
    // Upper case on purpose. QUrl lowers the host of a parsed URL but this plain string keeps its
    // case, so the "alternate host" row passes only if the comparison ignores case.
    config.alternateApiHost = QStringLiteral("API2.zembrel.test");
    config.productWebDomain = QStringLiteral("zembrel.test");
    // Under the product domain, as in production.
    config.publicIpEchoUrl = QUrl(QStringLiteral("https://ip.zembrel.test"));
    return config;
}

} // namespace

class TestBackendRules final : public QObject {
    Q_OBJECT

private slots:
    // The second column says whether the host is ours. The other two say whether a refused version
    // or an unauthorized answer from that URL is reported. For a foreign host all three are false.
    void backendHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("backend");
        QTest::addColumn<bool>("reportsRefusedVersion");
        QTest::addColumn<bool>("reportsUnauthorized");
        QTest::newRow("backend host") << "https://api.zembrel.test/api/servers" << true << true << true;
        QTest::newRow("host in other letter case") << "https://API.Zembrel.TEST/api/devices" << true << true << true;
        QTest::newRow("alternate host") << "https://api2.zembrel.test/api/user" << true << true << true;
        QTest::newRow("under the product domain") << "https://eu.cdn.zembrel.test/x" << true << true << true;
        // Subdomains of the product domain count as backend, the bare domain does not. The three
        // rows after this one guard the suffix match: a dot must precede the domain, and the
        // domain must end the host.
        QTest::newRow("the bare product domain") << "https://zembrel.test/api/user" << false << false << false;
        QTest::newRow("domain without the dot") << "https://evilzembrel.test/api/user" << false << false << false;
        QTest::newRow("domain as a longer label's end")
            << "https://api.notzembrel.test/api/user" << false << false << false;
        QTest::newRow("domain inside another host")
            << "https://zembrel.test.example.com/api/user" << false << false << false;
        // The version endpoints are exempt from refused-version reports but still report an
        // unauthorized answer. The next row shows that the path is compared without regard to
        // case.
        QTest::newRow("version check") << "https://api.zembrel.test/api/app/version-check" << true << false << true;
        QTest::newRow("latest version, any case")
            << "https://api.zembrel.test/API/App/Latest-Version" << true << false << true;
        // From here to "resend verification" the exemption is the other way round: an unauthorized
        // answer from an account endpoint is not reported, while a refused version is.
        QTest::newRow("login") << "https://api.zembrel.test/api/login" << true << true << false;
        QTest::newRow("google login") << "https://api.zembrel.test/api/login/google" << true << true << false;
        QTest::newRow("logout") << "https://api.zembrel.test/api/logout" << true << true << false;
        QTest::newRow("signup") << "https://api.zembrel.test/api/signup" << true << true << false;
        QTest::newRow("forgot password") << "https://api.zembrel.test/api/forgot-password" << true << true << false;
        QTest::newRow("resend verification")
            << "https://api.zembrel.test/api/email/resend-verification" << true << true << false;
        // The echo lies under the product domain and would match as a backend host, so it has to
        // be excluded explicitly.
        QTest::newRow("the public-IP echo") << "https://ip.zembrel.test" << false << false << false;
        // Still the echo: host case doesn't matter, 443 is the default port of https and the query
        // is ignored.
        QTest::newRow("the echo, other spelling")
            << "https://IP.zembrel.test:443/?format=text" << false << false << false;
        // The exclusion covers the echo's own address and not its whole host. Another path, or
        // another port as in the next row, makes it an ordinary backend URL again.
        QTest::newRow("another page on the echo's host") << "https://ip.zembrel.test/api/user" << true << true << true;
        QTest::newRow("the echo's host over another port") << "https://ip.zembrel.test:8443/" << true << true << true;
        // "/logout" stands in the query here, so only the path may be searched for exempt
        // endpoints.
        QTest::newRow("excluded word only in the query")
            << "https://api.zembrel.test/api/devices?next=/logout" << true << true << true;
    }

    void backendHosts()
    {
        QFETCH(QString, url);
        QFETCH(bool, backend);
        QFETCH(bool, reportsRefusedVersion);
        QFETCH(bool, reportsUnauthorized);
        const core::AppConfig config = testConfig();
        QCOMPARE(isBackendHost(QUrl(url), config), backend);
        QCOMPARE(shouldReportRefusedVersion(QUrl(url), config), reportsRefusedVersion);
        QCOMPARE(shouldReportUnauthorized(QUrl(url), config), reportsUnauthorized);
    }

    void bearerTokens_data()
    {
        QTest::addColumn<QString>("authorization"); // "<none>": no header
        QTest::addColumn<QString>("token");         // "": none carried
        QTest::newRow("no header") << "<none>"
                                   << "";
        // Spaces around the header value and between scheme and token are dropped, so "  Bearer
        // xyz  " yields "xyz". A value without the scheme is taken as the token itself.
        QTest::newRow("bearer") << "Bearer abc.def"
                                << "abc.def";
        QTest::newRow("padded") << "  Bearer   xyz  "
                                << "xyz";
        QTest::newRow("empty token") << "Bearer "
                                     << "";
        QTest::newRow("only spaces") << "   "
                                     << "";
        QTest::newRow("bare token") << "tok"
                                    << "tok";
    }

    void bearerTokens()
    {
        QFETCH(QString, authorization);
        QFETCH(QString, token);
        HttpRequest request =
            getRequest(QUrl(QStringLiteral("https://api.zembrel.test/api/devices")), commonHeaders(testConfig()));
        if (authorization != QLatin1String("<none>")) {
            // The name is inserted in lower case, so the token is found only if header names are
            // matched without regard to case.
            request.headers.insert(QStringLiteral("authorization"), authorization);
        }
        // value_or() folds "no token" and an empty token into the same empty string, which is all
        // the table distinguishes.
        QCOMPARE(bearerTokenOf(request).value_or(QString()), token);
    }

    void headers()
    {
        const HttpHeaders common = commonHeaders(testConfig());
        QCOMPARE(common, (HttpHeaders{{QStringLiteral("Accept"), QStringLiteral("application/json")},
                                      {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                      {QStringLiteral("X-App-Platform"), QStringLiteral("windows")},
                                      {QStringLiteral("X-App-Version"), QStringLiteral("1.2.7")}}));
        HttpHeaders auth = authHeaders(testConfig(), QStringLiteral("tok"));
        // take() removes the entry as it returns it, so what remains must equal the common
        // headers: authentication adds one header and changes none.
        QCOMPARE(auth.take(QStringLiteral("Authorization")), QStringLiteral("Bearer tok"));
        QCOMPARE(auth, common);
    }

    void endpointUrls_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain id") << "a1b2-c3"
                                  << "https://api.zembrel.test/api/devices/a1b2-c3/remove";
        // Each slash becomes %2F, so the argument remains a single path segment and "/remove"
        // still follows it. The dots need no encoding.
        QTest::newRow("slashes stay in the segment") << "../../admin"
                                                     << "https://api.zembrel.test/api/devices/..%2F..%2Fadmin/remove";
        // Unencoded, "?" would start a query and "#" a fragment, and "/remove" would no longer be
        // part of the path.
        QTest::newRow("query and fragment") << "x?y=1#z"
                                            << "https://api.zembrel.test/api/devices/x%3Fy%3D1%23z/remove";
    }

    void endpointUrls()
    {
        QFETCH(QString, deviceId);
        QFETCH(QString, url);
        const QUrl built = endpointUrl(testConfig(), endpoints::kRemoveDevice, deviceId);
        // FullyEncoded keeps the percent escapes visible. A friendlier format could decode some of
        // them and blur the comparison.
        QCOMPARE(built.toString(QUrl::FullyEncoded), url);
        // This endpoint takes no path argument, so an empty one is accepted. Its query must
        // survive as a query and not be escaped like an argument.
        QCOMPARE(endpointUrl(testConfig(), endpoints::kServers, {}).toString(),
                 QStringLiteral("https://api.zembrel.test/api/servers?platform=windows&type=new"));
    }

    // Percent-encoding can't help with these: dots are legal in a path, and a segment of "." or
    // ".." is resolved away when the URL is normalised. An empty argument would leave an empty
    // segment. They are refused with an exception instead.
    void pathArgumentsThatWouldClimbAreRefused()
    {
        for (const QString &argument : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     endpointUrl(testConfig(), endpoints::kRemoveDevice, argument));
        }
    }

    void jsonObjects()
    {
        const QJsonObject object{{QStringLiteral("a"), 1}};
        QCOMPARE(asJsonObject(object), object);
        // Anything but an object gives an empty object, so callers can look up fields without
        // checking the type first.
        QCOMPARE(asJsonObject(QJsonArray{1, 2}), QJsonObject());
        QCOMPARE(asJsonObject(QStringLiteral("text")), QJsonObject());
        QCOMPARE(asJsonObject(QJsonValue()), QJsonObject());
    }

    void apiMessageErrorText()
    {
        const ApiMessageError error(QStringLiteral("Wrong password"));
        QCOMPARE(error.message(), QStringLiteral("Wrong password"));
        // what() and toString() carry the "Exception: " prefix while message() is the bare text.
        // Text for the user has to come from message().
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Exception: Wrong password"));
        QCOMPARE(error.toString(), QStringLiteral("Exception: Wrong password"));
    }

    void refusedVersions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("latestVersion"); // "<none>": nothing
        QTest::addColumn<QString>("downloadUrl");
        const QString fallback = UnsupportedVersionError::defaultMessage();
        // Status 426 is enough by itself. A missing or unreadable body only means the default
        // message and no details.
        QTest::newRow("426 without body") << 426 << "" << true << fallback << "<none>"
                                          << "<none>";
        QTest::newRow("426 not JSON") << 426 << "<html>" << true << fallback << "<none>"
                                      << "<none>";
        // The innermost message wins over the top-level one and is trimmed. The version comes from
        // version_check, the download address from data one level up.
        QTest::newRow("426 with details")
            << 426
            << R"({"message":" Top ","data":{"version_check":{"message":"  Inner  ","latest_version":"2.0.0"},"download_url":"dl.example/app"}})"
            << true << "Inner"
            << "2.0.0"
            << "dl.example/app";
        // A message of blanks counts as missing, so the outer one is used. The version is also
        // found directly under data when version_check has none.
        QTest::newRow("426 blank inner message")
            << 426 << R"({"message":"Outer","data":{"version_check":{"message":"  "},"latest_version":"1.9"}})" << true
            << "Outer"
            << "1.9"
            << "<none>";
        // With any status but 426 the body has to name the reason.
        QTest::newRow("403 with the error")
            << 403 << R"({"error":"version_not_supported"})" << true << fallback << "<none>"
            << "<none>";
        // The reason counts in any field and in any letter case, even in an answer with status
        // 200.
        QTest::newRow("200 mentioning it anywhere")
            << 200 << R"({"status":false,"note":"VERSION_NOT_SUPPORTED"})" << true << fallback << "<none>"
            << "<none>";
        // A forced update alone is not a refusal, so a successful answer with this flag must pass
        // through.
        QTest::newRow("200 ordinary") << 200 << R"({"status":true,"force_update":true})" << false << ""
                                      << ""
                                      << "";
        QTest::newRow("400 other error") << 400 << R"({"error":"validation"})" << false << ""
                                         << ""
                                         << "";
    }

    void refusedVersions()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        QFETCH(QString, latestVersion);
        QFETCH(QString, downloadUrl);
        const std::optional<UnsupportedVersionError> parsed = parseUnsupportedVersion(status, body);
        QCOMPARE(parsed.has_value(), refused);
        if (!refused) {
            // Must return quietly: an exception here would escape the test function and fail the
            // row.
            throwIfUnsupportedVersion(status, body);
            return;
        }
        QCOMPARE(parsed->message(), message);
        QCOMPARE(parsed->latestVersion().value_or(QStringLiteral("<none>")), latestVersion);
        QCOMPARE(parsed->downloadUrl().value_or(QStringLiteral("<none>")), downloadUrl);
        // The throwing form has to agree with the parser for the same input, so both are checked
        // on every refused row.
        QVERIFY_THROWS_EXCEPTION(UnsupportedVersionError, throwIfUnsupportedVersion(status, body));
    }

    void versionErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("versionError");
        QTest::newRow("please update the app, any case") << "Exception: PLEASE Update The App now" << true;
        QTest::newRow("no longer supported") << "This build is no longer supported" << true;
        QTest::newRow("not recognized") << "Your version is not recognized" << true;
        QTest::newRow("latest version") << "Please update to the latest version." << true;
        QTest::newRow("machine reason") << "version_not_supported" << true;
        // Contains "update" but none of the phrases that signal a refusal, so single words must
        // not be enough.
        QTest::newRow("an update is only available") << "An update is available" << false;
        QTest::newRow("unrelated") << "Exception: Wrong password" << false;
    }

    void versionErrors()
    {
        QFETCH(QString, text);
        QFETCH(bool, versionError);
        // Two overloads are tested with the same text: one takes the exception, the other an
        // exception_ptr. The second holds a plain runtime_error, so the decision there rests on
        // the text and not on the type.
        QCOMPARE(isVersionError(ApiMessageError(text)), versionError);
        QCOMPARE(isVersionError(std::make_exception_ptr(std::runtime_error(text.toStdString()))), versionError);
    }

    void versionErrorByType()
    {
        // The German text contains none of the known phrases, so here the type alone decides. A
        // null pointer and a thrown int are not errors with a text and give false without failing.
        QVERIFY(isVersionError(UnsupportedVersionError(QStringLiteral("Bitte aktualisieren"))));
        QVERIFY(!isVersionError(std::exception_ptr()));
        QVERIFY(!isVersionError(std::make_exception_ptr(42)));
    }

    void sessionEndMessages_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        const QString expired = QStringLiteral("Your session has expired. Please log in again.");
        // Only a message that mentions a revoked token is passed on, in its original letter case.
        // All other bodies give the fixed text.
        QTest::newRow("revoked, any case") << R"({"message":"Token REVOKED by admin"})"
                                           << "Token REVOKED by admin";
        QTest::newRow("other message") << R"({"message":"Unauthenticated."})" << expired;
        // The word counts only in the message field. In another field, or in a body that is not
        // JSON, it is ignored.
        QTest::newRow("no message") << R"({"error":"revoked"})" << expired;
        QTest::newRow("not JSON") << "revoked" << expired;
        QTest::newRow("empty") << "" << expired;
    }

    void sessionEndMessages()
    {
        QFETCH(QString, body);
        QFETCH(QString, message);
        QCOMPARE(sessionEndMessage(body), message);
    }

    void secretsAreRedacted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        // The scheme stays readable and only the credentials are replaced, so a log still shows
        // which kind of authorization was sent.
        QTest::newRow("bearer") << "sent Authorization: Bearer abc.DEF-123 to x"
                                << "sent Authorization: Bearer [redacted] to x";
        QTest::newRow("basic credentials header") << "Authorization: Basic dXNlcjpwYXNz"
                                                  << "Authorization: Basic [redacted]";
        QTest::newRow("headers as JSON") << R"({"Authorization":"Bearer abc","X-App-Version":"1.2.7"})"
                                         << R"({"Authorization":"Bearer [redacted]","X-App-Version":"1.2.7"})";
        // An escaped quote inside a value does not end the redaction early.
        QTest::newRow("json fields")
            << "{\"access_token\":\"a1\",\"app_account_token\":\"b\\\"2\",\"name\":\"Ann\",\"password\":\"p w\"}"
            << "{\"access_token\":\"[redacted]\",\"app_account_token\":\"[redacted]\",\"name\":\"Ann\",\"password\":\"["
               "redacted]\"}";
        // Numbers and null are replaced by a quoted marker, so the line remains valid JSON. The id
        // keeps its value because its name is no secret one.
        QTest::newRow("json values that are no text")
            << R"({"password": 123456, "token": null, "id": 7})"
            << R"({"password": "[redacted]", "token": "[redacted]", "id": 7})";
        // JSON logged inside a string has its quotes escaped. The marker must end at the escaped
        // closing quote, so that the name after it survives.
        QTest::newRow("json inside a json text")
            << QStringLiteral("body: \"{\\\"access_token\\\":\\\"a1\\\",\\\"user\\\":{\\\"app_account_token\\\":"
                              "\\\"b2\\\",\\\"name\\\":\\\"Ann\\\"}}\"")
            << QStringLiteral(
                   "body: \"{\\\"access_token\\\":\\\"[redacted]\\\",\\\"user\\\":{\\\"app_account_token\\\":"
                   "\\\"[redacted]\\\",\\\"name\\\":\\\"Ann\\\"}}\"");
        // A quote inside the inner value is escaped twice in the outer text.
        QTest::newRow("escaped json with a quote inside the value")
            << QStringLiteral("{\\\"password\\\":\\\"p\\\\\\\"w\\\",\\\"email\\\":\\\"a@b.c\\\"}")
            << QStringLiteral("{\\\"password\\\":\\\"[redacted]\\\",\\\"email\\\":\\\"a@b.c\\\"}");
        // "code" is left alone while both tokens are hidden. In a query the value runs up to the
        // next "&".
        QTest::newRow("query and form") << "/cb?code=1&token=xyz&refresh_token=r"
                                        << "/cb?code=1&token=[redacted]&refresh_token=[redacted]";
        // An encoded "%26" belongs to the value and doesn't end it. Stopping there would leave "t"
        // in the log.
        QTest::newRow("form body") << "email=a%40b.c&password=s3cr%26t&password_confirmation=s3cr%26t&remember=1"
                                   << "email=a%40b.c&password=[redacted]&password_confirmation=[redacted]&remember=1";
        // "#" ends a value just as "&" does, and the fields of the fragment are treated like those
        // of the query.
        QTest::newRow("url with tokens in query and fragment")
            << "https://x.test/cb?state=s&access_token=abc#id_token=zz&code_verifier=v"
            << "https://x.test/cb?state=s&access_token=[redacted]#id_token=[redacted]&code_verifier=[redacted]";
        QTest::newRow("quoted plain values")
            << QStringLiteral("token=\"abc def\" and client_secret=\'x y\', next")
            << QStringLiteral("token=\"[redacted]\" and client_secret=\'[redacted]\', next");
        // A comma or semicolon after an unquoted value ends it, so the fields that follow are
        // examined on their own.
        QTest::newRow("unquoted plain values")
            << "access_token: abc123, refresh_token=r1; appAccountToken = q"
            << "access_token: [redacted], refresh_token=[redacted]; appAccountToken = [redacted]";
        QTest::newRow("wireguard key") << "[Interface]\nPrivateKey = aGVsbG8=\nAddress = 10.0.0.2/32"
                                       << "[Interface]\nPrivateKey = [redacted]\nAddress = 10.0.0.2/32";
        QTest::newRow("preshared key") << "[Peer]\nPresharedKey = aGVsbG8=\nEndpoint = 1.2.3.4:51820"
                                       << "[Peer]\nPresharedKey = [redacted]\nEndpoint = 1.2.3.4:51820";
        // This message opens the quotation with a backtick and closes it with an apostrophe, and
        // both marks stay.
        QTest::newRow("key quoted by wg")
            << "Key is not the correct length or format: `aGVsbG8gd29ybGQ='\nConfiguration parsing error"
            << "Key is not the correct length or format: `[redacted]'\nConfiguration parsing error";
        QTest::newRow("python-style dict") << "{'access_token': 'abc', 'name': 'Ann'}"
                                           << "{'access_token': '[redacted]', 'name': 'Ann'}";
        // No field name gives this one away. It is recognised by its shape, three encoded parts
        // joined by dots.
        QTest::newRow("json web token in a message") << "Invalid token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.c2ln here"
                                                     << "Invalid token [redacted] here";
        QTest::newRow("authorization without a scheme") << "Authorization: abc123"
                                                        << "Authorization: [redacted]";
        // A separator at the very start belongs to the value, unlike one that follows it.
        // Otherwise the value would count as empty and the rest would stay readable.
        QTest::newRow("value starting with a semicolon") << "password=;hunter2"
                                                         << "password=[redacted]";
        // An unquoted password may contain spaces, so everything up to the end of the line is
        // hidden. The next line is untouched.
        QTest::newRow("pass phrase of several words") << "password: correct horse battery\nnext line"
                                                      << "password: [redacted]\nnext line";
        // The whole nested object is replaced by one marker, so the matching closing brace has to
        // be found: stopping at the first one would leave a stray brace behind.
        QTest::newRow("json object value") << R"({"token": {"value": "abc", "inner": {"k": 1}}, "id": 7})"
                                           << R"({"token": "[redacted]", "id": 7})";
        QTest::newRow("json array value") << R"({"password": ["x", ["y"]], "id": 7})"
                                          << R"({"password": "[redacted]", "id": 7})";
        // From here on the texts must come back unchanged. A secret name without a separator and
        // value after it is an ordinary word.
        QTest::newRow("the word authorization is no header") << "Authorization header missing"
                                                             << "Authorization header missing";
        QTest::newRow("nothing secret") << "Error deleting tokens from secure storage: disk full"
                                        << "Error deleting tokens from secure storage: disk full";
        QTest::newRow("token type is no secret") << R"({"token_type":"Bearer","expires_in":3600})"
                                                 << R"({"token_type":"Bearer","expires_in":3600})";
    }

    void secretsAreRedacted()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(core::redactSecrets(text), redacted);
    }

    // Redacting again changes nothing, so a line redacted early passes logSink unchanged.
    void redactionIsStable()
    {
        // One sample of each main form: bearer, JSON, escaped JSON, quoted, unquoted and WireGuard
        // key. Each secret is unique, so a leak can be traced to its form.
        const QString text =
            QStringLiteral("Bearer s1 {\"token\":\"s2\"} {\\\"password\\\":\\\"s3\\\"} secret=\'s4\' private_key=s5 "
                           "PrivateKey = s6");
        const QString once = core::redactSecrets(text);
        QCOMPARE(core::redactSecrets(once), once);
        // Stability alone would also hold for a function that does nothing, so the secrets must be
        // gone too.
        for (const char *secret : {"s1", "s2", "s3", "s4", "s5", "s6"}) {
            QVERIFY2(!once.contains(QLatin1String(secret)), qPrintable(once));
        }
    }

    void everyLogLineIsRedacted()
    {
        QStringList lines;
        QThread *sinkThread = nullptr;
        // The sink holds references to the two locals above, so it must be replaced before this
        // function returns. The last line does that.
        setLogSink([&lines, &sinkThread](const QString &line) {
            lines.append(line);
            sinkThread = QThread::currentThread();
        });
        logSink(QStringLiteral(R"(answer {"access_token":"a1"})"));
        // Compared without running the event loop: a line logged on the main thread reaches the
        // sink within the call.
        QCOMPARE(lines, QStringList{QStringLiteral(R"(answer {"access_token":"[redacted]"})")});

        // A line from a worker thread reaches the sink on the main thread, redacted.
        std::thread worker([] { logSink(QStringLiteral("worker sent token=abc")); });
        worker.join();
        // join() only guarantees that the worker has handed its line over. The sink gets it once
        // the main event loop runs, which this macro does while it waits.
        QTRY_COMPARE(lines.size(), 2);
        QCOMPARE(lines.last(), QStringLiteral("worker sent token=[redacted]"));
        // The sink noted the thread it last ran on, and that must be this one and not the worker.
        // Sinks may therefore touch main-thread objects without locking.
        QCOMPARE(sinkThread, QThread::currentThread());
        setLogSink(discardingLogSink());
    }

    void failuresReachTheLogRedacted()
    {
        const std::runtime_error failure("GET failed with Authorization: Bearer abc");
        const QString expected = QStringLiteral("GET failed with Authorization: Bearer [redacted]");
        // Both overloads, for an exception and for an exception_ptr, must give the same redacted
        // text. A thrown value that is no std::exception has no text to show and becomes "unknown
        // error".
        QCOMPARE(core::loggableErrorText(failure), expected);
        QCOMPARE(core::loggableErrorText(std::make_exception_ptr(failure)), expected);
        QCOMPARE(core::loggableErrorText(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
    }
};

// Creates a QCoreApplication without any GUI. The test of the log sink needs its event loop to
// receive the worker's line.
QTEST_GUILESS_MAIN(TestBackendRules)
#include "tst_backend_rules.moc"
