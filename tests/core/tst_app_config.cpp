/*
 * Checks which addresses a configuration file may set, and that a refused file is not applied in
 * part. Each row names a setting, an address, whether plain http is limited to loopback, and the
 * expected verdict. The test writes the address and a data directory into a JSON file, applies it
 * to a copy of the production defaults and reads the setting back through addressSetting(). An
 * accepted file must have set both values; a refused one must leave both at their defaults and
 * give a message that explains the refusal.
 */
#include "app/core/app_config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using core::AppConfig;
using core::PlainHttp;

namespace {

// The setting an address key of the file names, as text.
QString addressSetting(const AppConfig &config, const QString &key)
{
    if (key == QLatin1String("backend_base_url")) {
        return config.backendBaseUrl.toString();
    }
    if (key == QLatin1String("public_ip_echo_url")) {
        return config.publicIpEchoUrl.toString();
    }
    if (key == QLatin1String("google_authorization_host")) {
        return config.googleAuthorizationHost;
    }
    if (key == QLatin1String("loopback_redirect_uri")) {
        return config.loopbackRedirectUri.toString();
    }
    if (key == QLatin1String("privacy_policy_url")) {
        return config.privacyPolicyUrl.toString();
    }
    if (key == QLatin1String("contact_page_url")) {
        return config.contactPageUrl.toString();
    }
    // No row's address equals this text, so an accepted row with a mistyped key fails in the
    // comparison.
    return QStringLiteral("<no such key: %1>").arg(key);
}

} // namespace

class AppConfigTest final : public QObject {
    Q_OBJECT
private slots:
    // A file may send the client's requests over plain http only to this computer, unless the
    // developer said otherwise on the command line; https goes anywhere.
    void plainHttpReachesOnlyThisComputer_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        QTest::addColumn<PlainHttp>("plainHttp");
        QTest::addColumn<bool>("accepted");
        const auto row = [](const char *name, const char *key, const char *address, PlainHttp plainHttp,
                            bool accepted) {
            QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(address) << plainHttp << accepted;
        };
        constexpr auto loopbackOnly = PlainHttp::LoopbackOnly;
        constexpr auto anyHost = PlainHttp::AnyHost;

        row("http to 127.0.0.1", "backend_base_url", "http://127.0.0.1:8787", loopbackOnly, true);
        row("http to the far end of 127/8", "backend_base_url", "http://127.255.255.254", loopbackOnly, true);
        row("http to ::1", "loopback_redirect_uri", "http://[::1]:8000", loopbackOnly, true);
        row("http to localhost", "public_ip_echo_url", "http://localhost:8787/ip", loopbackOnly, true);
        row("http to LOCALHOST", "backend_base_url", "http://LOCALHOST:8787", loopbackOnly, true);
        row("http Google host on loopback", "google_authorization_host", "http://127.0.0.1:8787", loopbackOnly, true);

        row("http to a public address", "backend_base_url", "http://203.0.113.7", loopbackOnly, false);
        row("http to a public name", "backend_base_url", "http://api.example.com", loopbackOnly, false);
        row("http to a private address", "public_ip_echo_url", "http://10.213.0.1:8080/ip", loopbackOnly, false);
        row("http to a home network", "loopback_redirect_uri", "http://192.168.1.5:8000", loopbackOnly, false);
        row("http to a private IPv6 address", "backend_base_url", "http://[fd00::1]:8787", loopbackOnly, false);
        row("http just past 127/8", "backend_base_url", "http://128.0.0.1", loopbackOnly, false);
        row("http to the unspecified address", "backend_base_url", "http://0.0.0.0:8787", loopbackOnly, false);
        // The name begins with localhost but belongs to example.com, so the host must be compared
        // whole, not by its beginning.
        row("http to a name under localhost", "backend_base_url", "http://localhost.example.com", loopbackOnly, false);
        // Schemes ignore case, so a check on the raw text for a lower-case http would let this one
        // through.
        row("http with an upper-case scheme", "backend_base_url", "HTTP://203.0.113.7", loopbackOnly, false);
        row("http with no host", "backend_base_url", "http:///api", loopbackOnly, false);
        row("http Google host elsewhere", "google_authorization_host", "http://10.0.0.5:8787", loopbackOnly, false);
        row("http privacy page elsewhere", "privacy_policy_url", "http://example.com/privacy", loopbackOnly, false);
        row("http contact page elsewhere", "contact_page_url", "http://example.com/contact", loopbackOnly, false);

        row("https to a public name", "backend_base_url", "https://api.example.com", loopbackOnly, true);
        row("https to a private address", "public_ip_echo_url", "https://10.213.0.1/ip", loopbackOnly, true);
        // Without a scheme there is no plain http to refuse, even though the host is a private
        // address.
        row("bare Google host, reached over https", "google_authorization_host", "10.0.0.5", loopbackOnly, true);

        // The addresses of these three rows are refused further up under loopbackOnly; only the
        // permission differs here, so it alone turns the verdict.
        row("allowed: http to a private address", "public_ip_echo_url", "http://10.213.0.1:8080/ip", anyHost, true);
        row("allowed: http to a public name", "backend_base_url", "http://api.example.com", anyHost, true);
        row("allowed: http Google host elsewhere", "google_authorization_host", "http://10.0.0.5:8787", anyHost, true);
    }

    void plainHttpReachesOnlyThisComputer()
    {
        QFETCH(QString, key);
        QFETCH(QString, address);
        QFETCH(PlainHttp, plainHttp);
        QFETCH(bool, accepted);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("config.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Another setting beside the address shows whether the file was applied at all.
        file.write(QJsonDocument(QJsonObject{{key, address}, {QStringLiteral("data_dir"), folder.path()}}).toJson());
        // The file is read by name below, so its content has to be on disk by then.
        file.close();

        const AppConfig defaults = AppConfig::productionDefaults();
        AppConfig config = defaults;
        const std::optional<QString> problem = config.applyOverridesFromFile(path, plainHttp);
        if (accepted) {
            QCOMPARE(problem, std::nullopt);
            // Both sides go through QUrl, which puts the host in lower case: LOCALHOST comes back
            // as localhost, and the plain texts would differ.
            QCOMPARE(QUrl(addressSetting(config, key)), QUrl(address));
            QCOMPARE(config.dataDir, folder.path());
            return;
        }
        QVERIFY(problem.has_value());
        // Says which setting, why, and how to get past it.
        QVERIFY2(problem->contains(path) && problem->contains(key) && problem->contains(QLatin1String("plain http"))
                     && problem->contains(QLatin1String("--allow-insecure-config")),
                 qPrintable(*problem));
        QCOMPARE(addressSetting(config, key), addressSetting(defaults, key));
        // data_dir is not what the refusal is about. That it keeps its default too shows that one
        // refused address turns down the file as a whole.
        QCOMPARE(config.dataDir, defaults.dataDir);
    }
};

QTEST_GUILESS_MAIN(AppConfigTest)
#include "tst_app_config.moc"
