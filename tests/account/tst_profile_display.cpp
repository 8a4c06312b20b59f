/*
 * Checks the texts and states the profile page shows, without any window or backend. The display
 * functions and the device row functions are called directly with small JSON records, one per
 * table row. The view model is built from lambdas: a local state holder feeds it the profile, a
 * list records the calls it makes, and a shared completion decides when the profile build ends.
 * The tests change that state or complete the build, then compare the view model's properties and
 * signal counts.
 */
#include "app/account/device_row.h"
#include "app/account/profile_view_model.h"
#include "app/profile/profile_display.h"
#include "app/profile/profile_state.h"
#include "engine/async.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// The end of a profile build: once `built` completes (at once when `already`), with `failure`.
QCoro::Task<std::optional<QString>> buildEnds(engine::SharedCompletion<> built, std::optional<QString> failure,
                                              bool already)
{
    // The parameters are taken by value, so they live in the coroutine's frame and stay valid
    // while it is suspended here, even after the lambda that called it has returned.
    if (!already) {
        co_await built.wait();
    }
    co_return failure;
}

std::optional<QVariantMap> user(const char *json)
{
    // A null pointer means there is no user data at all. Text that does not parse gives an empty
    // map instead, which is a different case: data is present but has no members.
    if (!json) {
        return std::nullopt;
    }
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

QJsonObject record(const char *json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

// Table-driven tests of the page's texts, with two tests of the view model that turns profile
// state and build result into properties.
class ProfileDisplayTest final : public QObject {
    Q_OBJECT
private slots:
    void theProfileShowsTheUserWithFallbacks_data()
    {
        QTest::addColumn<QByteArray>("json"); // empty: no user data at all
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("memberId");
        QTest::addColumn<QString>("avatar");
        QTest::newRow("no user data") << QByteArray() << "Guest User"
                                      << "Not Available"
                                      << "N/A"
                                      << "G";
        // The number is padded with zeros to six digits after the prefix, so 42 becomes ZB000042.
        // The avatar is the first letter of the name in upper case, while the name itself keeps
        // its case.
        QTest::newRow("full user") << QByteArray(R"({"name":"ada","email":"ada@example.com","id":42})") << "ada"
                                   << "ada@example.com"
                                   << "ZB000042"
                                   << "A";
        // Six digits is a minimum width, not a limit: a seven-digit id is neither cut nor padded.
        QTest::newRow("long id in full") << QByteArray(R"({"name":"Bo","id":1234567})") << "Bo"
                                         << "Not Available"
                                         << "ZB1234567"
                                         << "B";
        QTest::newRow("six digits") << QByteArray(R"({"id":123456})") << "Guest User"
                                    << "Not Available"
                                    << "ZB123456"
                                    << "G";
        // An id sent as a JSON string is padded just like a number.
        QTest::newRow("id as text") << QByteArray(R"({"id":"77"})") << "Guest User"
                                    << "Not Available"
                                    << "ZB000077"
                                    << "G";
        // An empty name is kept as it is, not replaced by the guest name, so the avatar has no
        // letter to take and falls back to a question mark.
        QTest::newRow("empty name") << QByteArray(R"({"name":"","id":1})") << ""
                                    << "Not Available"
                                    << "ZB000001"
                                    << "?";
        // JSON null counts as a missing member, so each field gets the same fallback as with no
        // user data.
        QTest::newRow("null members") << QByteArray(R"({"name":null,"email":null,"id":null})") << "Guest User"
                                      << "Not Available"
                                      << "N/A"
                                      << "G";
        // The first character is U+1D49C, a surrogate pair of two QChars in a QString. Taking only
        // the first QChar would leave half a character, so the avatar must hold both.
        QTest::newRow("name outside the BMP")
            << QByteArray(R"({"name":"\ud835\udc9c lice"})") << "\xF0\x9D\x92\x9C lice"
            << "Not Available"
            << "N/A"
            << "\xF0\x9D\x92\x9C";
    }

    void theProfileShowsTheUserWithFallbacks()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, memberId);
        QFETCH(QString, avatar);
        // constData of an empty QByteArray is not null, so the empty column has to be turned into
        // the null pointer that stands for no user data.
        const std::optional<QVariantMap> data = user(json.isEmpty() ? nullptr : json.constData());
        QCOMPARE(profile::displayName(data), name);
        QCOMPARE(profile::displayEmail(data), email);
        QCOMPARE(profile::memberId(data), memberId);
        QCOMPARE(profile::avatarLetter(profile::displayName(data)), avatar);
    }

    void thePageFollowsTheProfileState()
    {
        core::StateHolder<profile::ProfileState> state;
        QStringList calls;
        // The state is declared before the view model and so outlives it. The explicit reference
        // return type matters too: without it the lambda would return a copy, and the view model
        // would not see the later set.
        account::ProfileViewModel viewModel(account::ProfileViewModel::Dependencies{
            .profileState = [&state]() -> const core::StateHolder<profile::ProfileState> & { return state; },
            .refreshUserData = [&calls] { calls.append("refresh"); },
            .loadDevices = [&calls] { calls.append("devices"); },
            .whenBuilt = [] { return buildEnds(engine::SharedCompletion<>(), std::nullopt, true); },
        });
        QCOMPARE(viewModel.name(), QStringLiteral("Guest User"));
        int changes = 0;
        // Connected after the first read, so the count covers only the state change below; one set
        // must give exactly one signal.
        connect(&viewModel, &account::ProfileViewModel::changed, this, [&changes] { ++changes; });
        state.set(profile::ProfileState{.isLoading = false, .userData = user(R"({"name":"zoe","id":5})")});
        QCOMPARE(changes, 1);
        QCOMPARE(viewModel.name(), QStringLiteral("zoe"));
        QCOMPARE(viewModel.avatarLetter(), QStringLiteral("Z"));
        QCOMPARE(viewModel.memberId(), QStringLiteral("ZB000005"));
        viewModel.screenShown();
        // Both loads start when the screen is shown and not earlier, as the list would otherwise
        // hold extra entries. The user data comes before the devices.
        QCOMPARE(calls, (QStringList{"refresh", "devices"}));
    }

    // A progress indicator until the profile is built; then the profile, or why it failed.
    void thePageWaitsForTheProfileBuild_data()
    {
        QTest::addColumn<QString>("failureText"); // empty: the build worked
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("built") << QString() << int(account::ProfileViewModel::Ready) << QString();
        QTest::newRow("failed") << QStringLiteral("disk full") << int(account::ProfileViewModel::Failed)
                                << QStringLiteral("Error loading profile: disk full");
    }

    void thePageWaitsForTheProfileBuild()
    {
        QFETCH(QString, failureText);
        QFETCH(int, status);
        // An empty column becomes no failure at all, since buildEnds reports success as nullopt.
        const std::optional<QString> failure =
            failureText.isEmpty() ? std::nullopt : std::optional<QString>(failureText);
        QFETCH(QString, errorText);
        core::StateHolder<profile::ProfileState> state;
        engine::SharedCompletion<> built;
        // The build lambda captures a copy of the completion, yet completing the local one below
        // must release it: copies share one state.
        account::ProfileViewModel viewModel(account::ProfileViewModel::Dependencies{
            .profileState = [&state]() -> const core::StateHolder<profile::ProfileState> & { return state; },
            .refreshUserData = [] {},
            .loadDevices = [] {},
            .whenBuilt = [built, failure] { return buildEnds(built, failure, false); },
        });
        QCOMPARE(viewModel.status(), account::ProfileViewModel::Loading);
        // The spy has to exist before the build completes, or the one status change could be
        // missed.
        QSignalSpy statusChanged(&viewModel, &account::ProfileViewModel::statusChanged);
        built.complete();
        // Retried, as the waiting coroutine may resume through the event loop rather than inside
        // complete.
        QTRY_COMPARE(statusChanged.count(), 1);
        QCOMPARE(int(viewModel.status()), status);
        QCOMPARE(viewModel.errorText(), errorText);
    }

    void aDeviceRowNamesTheDevice_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("icon");
        // The subtitle joins model, platform and system with bullets. The model is listed even
        // when it equals the title.
        QTest::newRow("android phone") << QByteArray(
            R"({"device_name":"Pixel 8","device_model":"Pixel 8","platform":"android","os":"Android 14"})")
                                       << "Pixel 8"
                                       << "Pixel 8 • Android • Android 14"
                                       << "smartphone";
        // Without device_name the title comes from name. The platform only gets a capital first
        // letter, so ios becomes Ios, and a missing model or system leaves no empty bullet behind.
        QTest::newRow("iphone by platform") << QByteArray(R"({"name":"Phone","platform":"ios"})") << "Phone"
                                            << "Ios"
                                            << "smartphone";
        // The platform says nothing about the form here, so the type decides the icon, and its
        // upper-case M must not matter.
        QTest::newRow("mobile by type") << QByteArray(R"({"name":"Tab","platform":"other","type":"Mobile"})") << "Tab"
                                        << "Other"
                                        << "smartphone";
        // The model and the system version are also accepted under the shorter key model and under
        // os_version.
        QTest::newRow("windows computer")
            << QByteArray(R"({"device_name":"Desk","model":"ThinkPad","platform":"windows","os_version":"11"})")
            << "Desk"
            << "ThinkPad • Windows • 11"
            << "computer";
        QTest::newRow("mac") << QByteArray(R"({"device_name":"Air","platform":"macos"})") << "Air"
                             << "Macos"
                             << "computer";
        QTest::newRow("desktop by type") << QByteArray(
            R"({"device_name":"Box","platform":"linux","device_type":"desktop"})")
                                         << "Box"
                                         << "Linux"
                                         << "computer";
        // A name of only blanks and the text "null" both count as missing, so neither may reach
        // the title.
        QTest::newRow("nothing known") << QByteArray(R"({"platform":"tv","device_name":"  ","name":"null"})")
                                       << "Unknown Device"
                                       << "Tv"
                                       << "devices";
        QTest::newRow("no platform") << QByteArray(R"({})") << "Unknown Device"
                                     << "Unknown"
                                     << "devices";
    }

    void aDeviceRowNamesTheDevice()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, icon);
        const QJsonObject device = record(json.constData());
        QCOMPARE(account::deviceTitle(device), title);
        QCOMPARE(account::deviceSubtitle(device), subtitle);
        QCOMPARE(account::deviceIconName(device), icon);
    }
};

QTEST_MAIN(ProfileDisplayTest)
#include "tst_profile_display.moc"
