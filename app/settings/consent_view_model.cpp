/*
 * Drives the consent screen from two starting points, a check once the component is complete and a
 * press on accept, both of which lead to openSignIn. Each runs as a detached coroutine that holds
 * the view model only through a QPointer, since the screen may be destroyed while storage is
 * answering. Reading and writing go through injected functions, by default the preferences store
 * under one key. A failed read is only logged, while a failed write is shown and can be retried.
 */
#include "app/settings/consent_view_model.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/settings/consent_terms.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/qml_graph.h"
#include "app/ui/routes.h"

namespace settings {

namespace {

QCoro::Task<std::optional<bool>> readStoredConsent()
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_return preferences->getBool(QLatin1String(storage::keys::kUserConsent));
}

QCoro::Task<> storeConsent()
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_await preferences->setBool(QLatin1String(storage::keys::kUserConsent), true);
}

QVariantMap compactLayout() { return {{QLatin1String(ui::routes::kCompactArgument), true}}; }

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

ConsentViewModel::ConsentViewModel(QObject *parent)
    : ConsentViewModel(ui::QmlGraph::graph(), preferenceDependencies(), parent)
{
}

ConsentViewModel::ConsentViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_graph(graph), m_dependencies(std::move(dependencies))
{
}

ConsentViewModel::Dependencies ConsentViewModel::preferenceDependencies()
{
    return Dependencies{.readConsent = readStoredConsent, .writeConsent = storeConsent};
}

QStringList ConsentViewModel::terms() { return consentTerms(QLatin1StringView("  ")); }

void ConsentViewModel::setAgreed(bool agreed)
{
    if (m_agreed != agreed) {
        m_agreed = agreed;
        emit agreedChanged();
    }
}

void ConsentViewModel::openSignIn()
{
    m_graph.read<ui::Navigator>().replace(QLatin1String(ui::routes::kSignIn), compactLayout());
}

void ConsentViewModel::moveOnWhenAlreadyGiven()
{
    core::startDetached(runCheck(QPointer<ConsentViewModel>(this)), QStringLiteral("Consent check"));
}

QCoro::Task<> ConsentViewModel::runCheck(QPointer<ConsentViewModel> self)
{
    // Copied into the coroutine frame, because the view model and its m_dependencies may be gone
    // before the read ends. QCoro tasks start at once, so self is still valid here.
    const auto read = self->m_dependencies.readConsent;
    std::optional<bool> given;
    try {
        given = co_await read();
    } catch (...) {
        // After a failure given stays empty, which counts as no consent, and the screen stays.
        logSink(QStringLiteral("Consent could not be read: ") + core::loggableErrorText(std::current_exception()));
    }
    if (self && given.value_or(false)) {
        self->openSignIn();
    }
}

void ConsentViewModel::acceptConsent()
{
    if (!m_agreed || m_accepting) {
        return;
    }
    // Set before the task starts: a write that fails at once clears the flag inside runAccept, and
    // setting it afterwards would block every later press.
    m_accepting = true;
    core::startDetached(runAccept(QPointer<ConsentViewModel>(this)), QStringLiteral("Consent"));
}

QCoro::Task<> ConsentViewModel::runAccept(QPointer<ConsentViewModel> self)
{
    const auto write = self->m_dependencies.writeConsent;
    std::exception_ptr failure;
    try {
        co_await write();
    } catch (...) {
        // Kept until self has been checked, as showing the failure needs the view model.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // Cleared only on failure, so the user can try again; after success it stays set and
        // further presses do nothing while the screen is replaced.
        self->m_accepting = false;
        self->m_graph.read<ui::NoticeService>().showMessage(
            QStringLiteral("Failed to save consent: ") + errorText(failure), true, std::chrono::seconds(4));
        co_return;
    }
    self->openSignIn();
}

} // namespace settings
