#include "support/backend_fixture.h"
#include "support/key_typing.h"
#include "support/running_app.h"

#include "app/backend/http_client.h"
#include "app/core/state_graph.h"
#include "app/ui/notice_service.h"
#include "devbackend/account_data.h"
#include "devbackend/chaos.h"

#include <QAccessible>
#include <QHostAddress>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

// QVERIFY2 for the steps that answer a value: records the failure and returns `onFailure`.
#define VERIFY_OR_RETURN(condition, description, onFailure)                                                     \
    do {                                                                                                         \
        if (!QTest::qVerify(static_cast<bool>(condition), #condition, description, __FILE__,       \
                            __LINE__)) {                                                                         \
            return onFailure;                                                                                    \
        }                                                                                                        \
    } while (false)

namespace {

using namespace std::chrono_literals;

// Every time limit of the client is cut to this in the test, and the backend's late answers
// come just after it: long enough for a loaded machine to answer a healthy request in time.
constexpr std::chrono::milliseconds kClientLimit = 1000ms;
constexpr std::chrono::milliseconds kLateBy = 1300ms;
// The longest a screen may take to settle: a fastest connect can ask four machines in turn, each
// late, under the sanitizers.
constexpr int kSettleMs = 12000;
constexpr int kSignInTries = 3;
constexpr int kDefaultRounds = 2;
constexpr quint64 kDefaultSeed = 20261218;

const QString kEmail = QString::fromUtf8(devbackend::kDemoEmail.data(), qsizetype(devbackend::kDemoEmail.size()));
const QString kPassword =
    QString::fromUtf8(devbackend::kDemoPassword.data(), qsizetype(devbackend::kDemoPassword.size()));

// The test's stand-in for a client with short limits: every request that has a time limit gets
// kClientLimit at most. Requests without one still wait as long as the platform's client does.
class ShortLimitsClient final : public backend::HttpClient {
public:
    explicit ShortLimitsClient(std::unique_ptr<backend::HttpClient> inner) : m_inner(std::move(inner)) {}

    QCoro::Task<backend::StreamedHttpResponse> send(backend::HttpRequest request) override
    {
        if (request.timeLimit) {
            request.timeLimit = std::min<std::chrono::milliseconds>(*request.timeLimit, kClientLimit);
        }
        return m_inner->send(std::move(request));
    }

private:
    std::unique_ptr<backend::HttpClient> m_inner;
};

quint64 seedFromEnvironment()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("ZEMBREL_SOAK_SEED").toULongLong(&ok);
    return ok ? seed : kDefaultSeed;
}

int roundsFromEnvironment()
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("ZEMBREL_SOAK_COUNT", &ok);
    return ok && rounds >= 0 ? rounds : kDefaultRounds;
}

// Why `text` is not something to show a person ("" when it reads fine): empty, or carrying
// the insides of the program or the wire (exception names, markup, JSON, status numbers).
QString unplainPart(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("empty text");
    }
    static const QRegularExpression jargon(
        QStringLiteral("exception|http|json|qnetwork|error transferring|server replied|remotehost|"
                       "\\bnull\\b|undefined|std::|127\\.0\\.0\\.1|[{}<>\\[\\]]|\\b[45]\\d\\d\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = jargon.match(text);
    return found.hasMatch() ? QStringLiteral("\"%1\" in it").arg(found.captured()) : QString();
}

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The running progress indicators in the window, named by the nearest named item above them.
QStringList runningSpinners(QQuickItem *item)
{
    QStringList found;
    if (!item || !item->isVisible()) {
        return found;
    }
    if (item->inherits("QQuickBusyIndicator") && item->property("running").toBool()) {
        QQuickItem *named = item;
        while (named && named->objectName().isEmpty()) {
            named = named->parentItem();
        }
        found.append(named ? named->objectName() : QStringLiteral("(unnamed)"));
    }
    for (QQuickItem *child : item->childItems()) {
        found += runningSpinners(child);
    }
    return found;
}

} // namespace

// The client against a backend that misbehaves at random: answers too late for every time
// limit, connections closed without an answer or halfway through the body, malformed bodies,
// 5xx and 429. Each round walks sign-in, Home with its locations, connect and disconnect, My
// Account, feedback and logout; every step must either succeed or end in something a person can
// read, with nothing left loading and every wait bounded. Then, with the backend healthy again,
// the same journey must complete. ZEMBREL_SOAK_COUNT sets the rounds, ZEMBREL_SOAK_SEED the seed
// (both printed with every failure).
class ChaosJourneyTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        QAccessible::setActive(true);
        m_seed = seedFromEnvironment();
        m_rounds = roundsFromEnvironment();
        qInfo("chaos journey: %d rounds, seed %llu (ZEMBREL_SOAK_COUNT, ZEMBREL_SOAK_SEED)", m_rounds,
              static_cast<unsigned long long>(m_seed));
    }

    void survivesChaosThenCompletesWhenHealthy()
    {
        uitest::RunningApp app({.profileDir = m_profile.path(), .backendUrl = m_backend.baseUrl()});
        m_app = &app;
        m_backend.server().setChaos(devbackend::ChaosSettings{
            .seed = m_seed, .mix = {.normal = 5}, .lateBy = kLateBy, .retryAfterSeconds = 1});
        QVERIFY(app.start());
        followNotices();

        m_step = QStringLiteral("first start");
        QVERIFY2(QTest::qWaitFor(
                     [&] { return app.currentScreen() == QLatin1String("consentScreen") && shown("consentAgree"); },
                     kSettleMs),
                 why("the splash did not lead to the consent screen; on " + app.currentScreen()));
        press("consentAgree");
        QTRY_VERIFY(item("consentContinue") && item("consentContinue")->isEnabled());
        press("consentContinue");
        QVERIFY2(QTest::qWaitFor([&] { return app.currentScreen() == QLatin1String("signInScreen"); }, kSettleMs),
                 why("consent did not lead to sign-in"));
        checkSettled();
        if (QTest::currentTestFailed()) {
            return;
        }

        for (m_round = 1; m_round <= m_rounds; ++m_round) {
            journey(false);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        qInfo().noquote() << "chaos journey:" << tally();
        QStringList distinct = m_seen;
        distinct.removeDuplicates();
        qInfo().noquote() << "chaos journey: texts shown:" << distinct.join(QStringLiteral(" | "));

        m_backend.server().setChaos(std::nullopt);
        m_round = 0;
        journey(true);
        m_app = nullptr;
    }

private:
    // One walk from the sign-in screen back to it. Under chaos a step may fail, as long as the
    // screen says so; `healthy` demands that every step succeeds.
    void journey(bool healthy)
    {
        const bool signedIn = signIn(healthy);
        if (QTest::currentTestFailed() || !signedIn) {
            return;
        }
        const bool listed = locations(healthy);
        if (QTest::currentTestFailed()) {
            return;
        }
        connectAndDisconnect(healthy, listed);
        if (QTest::currentTestFailed()) {
            return;
        }
        myAccount(healthy);
        if (QTest::currentTestFailed()) {
            return;
        }
        feedback(healthy);
        if (QTest::currentTestFailed()) {
            return;
        }
        logout();
    }

    bool signIn(bool healthy)
    {
        m_step = QStringLiteral("sign-in");
        uitest::RunningApp &app = *m_app;
        VERIFY_OR_RETURN(QTest::qWaitFor([&] { return shown("signInLogin"); }, kSettleMs), why("no Login button"),
                        false);
        for (int attempt = 1; attempt <= kSignInTries; ++attempt) {
            fill("signInEmail", kEmail);
            fill("signInPassword", kPassword);
            const int noticesBefore = int(m_seen.size());
            press("signInLogin");
            const bool settled = QTest::qWaitFor(
                [&] {
                    if (app.currentScreen() == QLatin1String("mainWindow")) {
                        return true;
                    }
                    QQuickItem *login = item("signInLogin");
                    return int(m_seen.size()) > noticesBefore && login && !login->property("busy").toBool();
                },
                kSettleMs);
            VERIFY_OR_RETURN(settled, why("sign-in neither finished nor said why"), false);
            if (app.currentScreen() == QLatin1String("mainWindow")) {
                expectAnsweredNormally("POST", "/api/login", "entered the app");
                return !QTest::currentTestFailed();
            }
            checkSettled();
            VERIFY_OR_RETURN(!healthy, why("sign-in failed against the healthy backend"), false);
            if (QTest::currentTestFailed()) {
                return false;
            }
        }
        m_outcomes[QStringLiteral("sign-in refused every try")] += 1;
        return false;
    }

    // True when the list of locations is shown.
    bool locations(bool healthy)
    {
        m_step = QStringLiteral("locations");
        // The main window opens on the page that was left last.
        press("menuHome");
        for (int attempt = 1; attempt <= 2; ++attempt) {
            VERIFY_OR_RETURN(
                QTest::qWaitFor([&] { return shown("locationsList") || shown("locationsErrorView"); }, kSettleMs),
                why(QStringLiteral("the locations neither loaded nor failed; list area %1")
                        .arg(item("locationsListArea") ? item("locationsListArea")->property("currentIndex").toInt()
                                                       : -1)),
                false);
            if (shown("locationsList")) {
                return true;
            }
            QQuickItem *error = item("locationsErrorView");
            expectPlain(error->property("title").toString(), QStringLiteral("locations error title"));
            expectPlain(error->property("message").toString(), QStringLiteral("locations error message"));
            VERIFY_OR_RETURN(!healthy, why("the locations failed against the healthy backend"), false);
            if (QTest::currentTestFailed()) {
                return false;
            }
            VERIFY_OR_RETURN(QTest::qWaitFor([&] { return shown("retryLocationsButton"); }, kSettleMs),
                            why("no Retry beside the failure"), false);
            press("retryLocationsButton");
        }
        checkSettled();
        m_outcomes[QStringLiteral("locations failed twice")] += 1;
        return false;
    }

    void connectAndDisconnect(bool healthy, bool listed)
    {
        m_step = QStringLiteral("connect");
        QVERIFY(QTest::qWaitFor([&] { return accessibleName(item("powerButton")) == QLatin1String("Connect"); },
                                kSettleMs));
        const int noticesBefore = int(m_seen.size());
        press("powerButton");
        const bool settled = QTest::qWaitFor(
            [&] {
                const QString status = accessibleName(item("statusText"));
                return status == QLatin1String("Connected")
                       || (status == QLatin1String("Not Connected") && int(m_seen.size()) > noticesBefore
                           && accessibleName(item("powerButton")) == QLatin1String("Connect"));
            },
            kSettleMs);
        QVERIFY2(settled, why("the connect neither ended nor said why; status "
                              + accessibleName(item("statusText"))));
        checkSettled();
        if (QTest::currentTestFailed()) {
            return;
        }
        if (accessibleName(item("statusText")) != QLatin1String("Connected")) {
            QVERIFY2(!healthy || !listed, why("the connect failed against the healthy backend"));
            m_outcomes[QStringLiteral("connect failed")] += 1;
            return;
        }
        expectAnsweredNormally("POST", "/api/vpn/wireguard/config", "connected");
        m_step = QStringLiteral("disconnect");
        press("powerButton");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return accessibleName(item("statusText")) == QLatin1String("Not Connected")
                                && accessibleName(item("powerButton")) == QLatin1String("Connect");
                     },
                     kSettleMs),
                 why("the disconnect did not end"));
        checkSettled();
    }

    void myAccount(bool healthy)
    {
        m_step = QStringLiteral("my account");
        press("menuMyAccount");
        const bool settled = QTest::qWaitFor(
            [&] {
                const bool profile = shown("profileEmail") || shown("profileError");
                const bool devices = shown("deviceCurrent0") || shown("devicesFailed") || shown("devicesEmpty");
                return (profile && devices) || shown("profileError");
            },
            kSettleMs);
        QVERIFY2(settled, why("My Account did not settle"));
        if (shown("profileError")) {
            expectPlain(item("profileError")->property("text").toString(), QStringLiteral("profile error"));
        } else {
            // Without an answer about the user the page says so in place of the address.
            const QString email = item("profileEmail")->property("text").toString();
            QVERIFY2(email == kEmail || (!healthy && email == QLatin1String("Not Available")),
                     why(QStringLiteral("My Account shows the e-mail \"%1\"").arg(email)));
        }
        QVERIFY2(!healthy || shown("deviceCurrent0"), why("the devices did not load from the healthy backend"));
        checkSettled();
    }

    void feedback(bool healthy)
    {
        m_step = QStringLiteral("feedback");
        uitest::RunningApp &app = *m_app;
        press("menuSettings");
        QVERIFY(QTest::qWaitFor([&] { return shown("settingsFeedback"); }, kSettleMs));
        press("settingsFeedback");
        QVERIFY(QTest::qWaitFor([&] { return shown("feedbackSubmit"); }, kSettleMs));
        // The form keeps what an unsent message said; only an empty field is typed into.
        fill("feedbackEmail", kEmail);
        fill("feedbackSubject", QStringLiteral("Round %1").arg(m_round));
        fill("feedbackMessage", QStringLiteral("Sent while the backend misbehaves"));
        const std::size_t sentBefore = m_backend.server().requests("POST", "/api/feedback/store").size();
        const int messagesBefore = int(m_seen.size());
        press("feedbackSubmit");
        const bool settled = QTest::qWaitFor(
            [&] {
                QQuickItem *submit = item("feedbackSubmit");
                return m_backend.server().requests("POST", "/api/feedback/store").size() > sentBefore && submit
                       && !submit->property("busy").toBool();
            },
            kSettleMs);
        QVERIFY2(settled, why("the feedback was not sent, or is still sending"));
        const bool confirmed = std::any_of(m_seen.begin() + messagesBefore, m_seen.end(), [](const QString &text) {
            return text.contains(QLatin1String("submitted successfully"));
        });
        if (confirmed) {
            expectAnsweredNormally("POST", "/api/feedback/store", "confirmed the feedback");
        } else {
            // A failed send shows nothing by design; what was typed stays for the next try.
            QVERIFY2(!healthy, why("the feedback was not confirmed by the healthy backend"));
            QVERIFY2(!item("feedbackMessage")->property("text").toString().isEmpty(),
                     why("a failed feedback lost the message"));
            m_outcomes[QStringLiteral("feedback not sent")] += 1;
        }
        checkSettled();
        press("feedbackBack");
        QVERIFY(QTest::qWaitFor([&] { return app.currentScreen() == QLatin1String("mainWindow"); }, kSettleMs));
    }

    void logout()
    {
        m_step = QStringLiteral("logout");
        press("menuLogout");
        QVERIFY(QTest::qWaitFor([&] { return shown("logoutDialogConfirm"); }, kSettleMs));
        press("logoutDialogConfirm");
        QVERIFY2(QTest::qWaitFor([&] { return m_app->currentScreen() == QLatin1String("signInScreen"); }, kSettleMs),
                 why("logout did not return to sign-in"));
        checkSettled();
    }

    // --- Checks ---------------------------------------------------------------------------

    // Every notice and message-bar text shown reads as plain language, and within the settle
    // time nothing is left loading.
    void checkSettled()
    {
        for (; m_checked < m_seen.size(); ++m_checked) {
            expectPlain(m_seen.at(m_checked), QStringLiteral("notice"));
        }
        QStringList spinning;
        const bool still = QTest::qWaitFor(
            [&] {
                QQuickItem *content = m_app->window().contentItem();
                spinning = runningSpinners(content->parentItem() ? content->parentItem() : content);
                return spinning.isEmpty();
            },
            kSettleMs);
        QVERIFY2(still, why("left loading: " + spinning.join(QStringLiteral(", "))));
        expectAddressLine();
    }

    // Home shows an address, or that it is still fetching one, never whatever else the echo
    // service answered.
    void expectAddressLine()
    {
        const QString line = accessibleName(item("ipLine"));
        if (line.isEmpty()) {
            return;
        }
        const QString prefix = QStringLiteral("Your IP: ");
        const QString shownAddress = line.mid(prefix.size());
        QVERIFY2(line.startsWith(prefix)
                     && (shownAddress == QLatin1String("Fetching IP...") || !QHostAddress(shownAddress).isNull()),
                 why(QStringLiteral("Home shows \"%1\"; the address echo's last answer was %2")
                         .arg(line, QString::fromStdString(m_backend.server().requests("GET", "/ip").back().chaos))));
    }

    void expectPlain(const QString &text, const QString &what)
    {
        const QString problem = unplainPart(text);
        QVERIFY2(problem.isEmpty(), why(QStringLiteral("%1 \"%2\" is not plain language: %3").arg(what, text, problem)));
    }

    // A success on screen needs a backend that answered: the last such request went through
    // unharmed (in time, or to a call without a limit of its own).
    void expectAnsweredNormally(const char *method, const char *path, const QString &success)
    {
        const std::vector<devbackend::RecordedRequest> sent = m_backend.server().requests(method, path);
        QVERIFY2(!sent.empty(), why(success + " without asking the backend"));
        const std::string &chaos = sent.back().chaos;
        QVERIFY2(chaos.empty() || chaos == "normal" || chaos == "late",
                 why(QStringLiteral("%1 although the backend's answer was %2")
                         .arg(success, QString::fromStdString(chaos))));
    }

    // --- The screen -----------------------------------------------------------------------

    void followNotices()
    {
        auto &notices = m_app->graph().read<ui::NoticeService>();
        connect(&notices, &ui::NoticeService::noticeShown, this, [this, &notices] {
            m_seen.append(notices.noticeTitle());
            m_seen.append(notices.noticeMessage());
        });
        connect(&notices, &ui::NoticeService::messageChanged, this, [this, &notices] {
            if (notices.messageVisible() && notices.messageSerial() != m_lastMessageSerial) {
                m_lastMessageSerial = notices.messageSerial();
                m_seen.append(notices.messageText());
            }
        });
    }

    QQuickItem *item(const char *name) const { return m_app->find(QLatin1String(name)); }
    bool shown(const char *name) const { return item(name) != nullptr; }

    // Clicks the control the way a person would after closing the notice in front of it (a
    // notice floats over the bottom of the window and would take the click).
    void press(const char *name)
    {
        auto &notices = m_app->graph().read<ui::NoticeService>();
        notices.dismissNotice();
        notices.dismissMessage();
        QVERIFY2(shown(name), why(QStringLiteral("no %1 to press").arg(QLatin1String(name))));
        m_app->click(item(name));
    }
    // Types `text` into the field unless it already holds it.
    void fill(const char *field, const QString &text)
    {
        QQuickItem *input = item(field);
        if (!input || input->property("text").toString() == text) {
            return;
        }
        m_app->click(input);
        QTest::keyClick(&m_app->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&m_app->window(), Qt::Key_Backspace);
        uitest::typeText(&m_app->window(), text);
    }

    // A failure message: what went wrong, where the journey was and how to replay it. Valid
    // until the next call.
    const char *why(const QString &what)
    {
        m_why = whyText(what);
        return m_why.constData();
    }

    QByteArray whyText(const QString &what)
    {
        const QString round = m_round == 0 ? QStringLiteral("healthy round") : QStringLiteral("round %1").arg(m_round);
        return QStringLiteral("%1 (seed %2, %3 of %4, step %5; ZEMBREL_SOAK_SEED=%2 replays it); %6")
            .arg(what)
            .arg(m_seed)
            .arg(round)
            .arg(m_rounds)
            .arg(m_step, tally())
            .toUtf8();
    }

    // How the backend treated the requests so far, and which steps failed.
    QString tally()
    {
        QMap<QString, int> kinds;
        for (const devbackend::RecordedRequest &request : m_backend.server().requests()) {
            if (!request.chaos.empty()) {
                kinds[QString::fromStdString(request.chaos)] += 1;
            }
        }
        QStringList parts;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
            parts.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
        }
        for (auto it = m_outcomes.cbegin(); it != m_outcomes.cend(); ++it) {
            parts.append(QStringLiteral("%1: %2").arg(it.key()).arg(it.value()));
        }
        return QStringLiteral("requests: ") + parts.join(QStringLiteral(", "));
    }

    QTemporaryDir m_profile;
    testsupport::BackendFixture m_backend;
    // Entered before the app enters its own scope, so it sits next to the network.
    backend::HttpClientScope m_shortLimits{[](std::unique_ptr<backend::HttpClient> outer) {
        return std::unique_ptr<backend::HttpClient>(std::make_unique<ShortLimitsClient>(std::move(outer)));
    }};
    uitest::RunningApp *m_app = nullptr;
    quint64 m_seed = kDefaultSeed;
    int m_rounds = kDefaultRounds;
    int m_round = 0;
    QString m_step;
    QStringList m_seen;
    qsizetype m_checked = 0;
    int m_lastMessageSerial = -1;
    QMap<QString, int> m_outcomes;
    QByteArray m_why;
};

QTEST_MAIN(ChaosJourneyTest)
#include "tst_chaos_journey.moc"
