/*
 * Runs the consent view model without a window, against an in-memory consent and the graph's own
 * navigator and notice service. Screen puts the navigator on the consent route, and its Store
 * supplies the callbacks that read and write the consent. The cases call the view model as a
 * user's clicks would, then check the route, the notices and the number of writes. A Screen has to
 * outlive the view model it opens, because the callbacks point into its Store.
 */
#include "app/core/state_graph.h"
#include "app/settings/consent_view_model.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/routes.h"

#include <QSignalSpy>
#include <QTest>

using settings::ConsentViewModel;

namespace {
// The stored consent as the screen sees it.
struct Store {
    std::optional<bool> consent;
    QString failure; // non-empty: writing fails with this text
    int writes = 0;

    ConsentViewModel::Dependencies make()
    {
        return ConsentViewModel::Dependencies{
            .readConsent = [this]() -> QCoro::Task<std::optional<bool>> { co_return consent; },
            .writeConsent = [this]() -> QCoro::Task<> {
                // Counted before the throw, so a failed attempt is a write too. The consent itself
                // changes only when the write succeeds.
                ++writes;
                if (!failure.isEmpty()) {
                    throw std::runtime_error(failure.toStdString());
                }
                consent = true;
                co_return;
            },
        };
    }
};

struct Screen {
    core::StateGraph graph;
    Store store;

    Screen() { navigator().replaceAll(QLatin1String(ui::routes::kConsent)); }
    ui::Navigator &navigator() { return graph.read<ui::Navigator>(); }
    // The check for an earlier consent starts here, so a case has to fill store.consent before it
    // calls open().
    std::unique_ptr<ConsentViewModel> open()
    {
        auto viewModel = std::make_unique<ConsentViewModel>(graph, store.make());
        viewModel->moveOnWhenAlreadyGiven();
        return viewModel;
    }
};

const QVariantMap kCompact{{"compact", true}};
} // namespace

class ConsentTest final : public QObject {
    Q_OBJECT
private slots:
    void theTermsAreListedInOrder()
    {
        const QStringList terms = ConsentViewModel::terms();
        QCOMPARE(terms.size(), 9);
        QVERIFY(terms.first().startsWith("By using Zembrel VPN, you agree not to engage"));
        QVERIFY(terms.at(6).contains("\"as-is\""));
        // Matched to the character: the dash is an en dash, and two spaces stand before "User
        // Name".
        QVERIFY(terms.last().contains(QStringLiteral("Email ID \u2013 account & subscription management,  User Name")));
    }

    void continueWorksOnlyWhileAgreed()
    {
        Screen screen;
        auto viewModel = screen.open();
        QSignalSpy agreed(viewModel.get(), &ConsentViewModel::agreedChanged);
        viewModel->acceptConsent();
        viewModel->setAgreed(true);
        viewModel->setAgreed(false); // ticked, then cleared
        viewModel->acceptConsent();
        // Nothing is expected to happen, so there is no condition to poll for. The fixed wait
        // gives a wrongly started save time to show itself.
        QTest::qWait(50);
        // One signal for ticking and one for clearing; the two acceptConsent() calls add none.
        QCOMPARE(agreed.count(), 2);
        QCOMPARE(screen.store.writes, 0);
        QCOMPARE(screen.navigator().currentRoute(), QStringLiteral("consent"));
    }

    void acceptingRecordsConsentAndOpensTheCompactSignIn()
    {
        Screen screen;
        auto viewModel = screen.open();
        viewModel->setAgreed(true);
        viewModel->acceptConsent();
        viewModel->acceptConsent(); // a second press while saving
        QTRY_COMPARE(screen.navigator().currentRoute(), QStringLiteral("signIn"));
        QCOMPARE(screen.navigator().stack().last().arguments, kCompact);
        // A depth of 1 means that sign-in replaced the consent screen, so there is no way back to
        // it.
        QCOMPARE(screen.navigator().depth(), 1);
        QCOMPARE(screen.store.writes, 1);
        QCOMPARE(screen.store.consent, std::optional<bool>(true));
    }

    void aFailedSaveKeepsTheScreenAndSaysWhy()
    {
        Screen screen;
        screen.store.failure = QStringLiteral("disk full");
        auto viewModel = screen.open();
        viewModel->setAgreed(true);
        viewModel->acceptConsent();
        auto &notices = screen.graph.read<ui::NoticeService>();
        QTRY_VERIFY(notices.messageVisible());
        QCOMPARE(notices.messageText(), QStringLiteral("Failed to save consent: disk full"));
        QVERIFY(notices.messageIsError());
        QCOMPARE(screen.navigator().currentRoute(), QStringLiteral("consent"));

        // The user may try again.
        screen.store.failure.clear();
        // setAgreed() is not called again: the failed save must leave the tick in place and the
        // view model ready for another save.
        viewModel->acceptConsent();
        QTRY_COMPARE(screen.navigator().currentRoute(), QStringLiteral("signIn"));
    }

    void anOpenedScreenMovesOnWhenConsentIsAlreadyGiven_data()
    {
        QTest::addColumn<std::optional<bool>>("stored");
        QTest::addColumn<QString>("route");
        QTest::newRow("given") << std::optional<bool>(true) << "signIn";
        // Only a stored true moves on. A stored false is treated like no answer at all, and the
        // consent screen stays.
        QTest::newRow("refused earlier") << std::optional<bool>(false) << "consent";
        QTest::newRow("absent") << std::optional<bool>() << "consent";
    }

    void anOpenedScreenMovesOnWhenConsentIsAlreadyGiven()
    {
        QFETCH(std::optional<bool>, stored);
        QFETCH(QString, route);
        Screen screen;
        screen.store.consent = stored;
        auto viewModel = screen.open();
        // Two of the three rows expect the route to stay as it is. A polling check would accept
        // that before the stored consent had been read.
        QTest::qWait(50);
        QCOMPARE(screen.navigator().currentRoute(), route);
    }
};

QTEST_MAIN(ConsentTest)
#include "tst_consent.moc"
