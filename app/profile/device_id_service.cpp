/*
 * Supplies the install device id, cached in memory and kept in both the secure store and the
 * preferences. A load takes a valid id from the secure store, else an adoptable one from the
 * preferences, else creates a new one. Callers who arrive during a load share it through
 * m_pending, and a refresh waits for it before starting its own. The loading coroutines own copies
 * of what they use, so a load can finish after the service is destroyed.
 */
#include "app/profile/device_id_service.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/profile/device_id_rules.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"

namespace profile {

namespace {

const QString kInstallDeviceId = QStringLiteral("install_device_id");

void logFailure(const QString &what, const std::exception &error)
{
    logSink(QStringLiteral("DeviceIdService: ") + what + core::loggableErrorText(error));
}

QCoro::Task<std::optional<QString>> readStoredId(storage::SecureStore store)
{
    try {
        co_return co_await store.read(kInstallDeviceId);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("secure read failed: "), error);
    }
    // A failed read looks the same as an empty store, so loading goes on with the preferences.
    co_return std::nullopt;
}

// A failed secure write is logged and the id still goes to the preferences, whereas a failure
// there is thrown to the caller.
QCoro::Task<> persist(storage::SecureStore store, QPointer<storage::PreferencesStore> preferences, QString id)
{
    try {
        co_await store.write(kInstallDeviceId, id);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("secure write failed: "), error);
    }
    // Checked after the secure write, because the preferences store may have been destroyed during
    // that wait.
    if (!preferences) {
        throw std::runtime_error("the preferences store is gone");
    }
    co_await preferences->setString(QLatin1String(storage::keys::kDeviceId), id);
}

QCoro::Task<> openAndPersist(storage::SecureStore store, DeviceIdService::OpenPreferences openPreferences, QString id)
{
    const QPointer<storage::PreferencesStore> preferences(co_await openPreferences());
    co_await persist(std::move(store), preferences, std::move(id));
}

QCoro::Task<bool> tokenStored(storage::SecureStore store)
{
    try {
        const std::optional<QString> token = co_await store.read(QStringLiteral("access_token"));
        co_return token && !token->isEmpty();
    } catch (const std::exception &) {
        co_return false;
    }
}

// Preferences written by older versions may hold another type; such a value counts as absent.
QString legacyDeviceId(const storage::PreferencesStore &preferences)
{
    try {
        return preferences.getString(QLatin1String(storage::keys::kDeviceId)).value_or(QString());
    } catch (const storage::PreferencesError &) {
        return {};
    }
}

QCoro::Task<QString> loadOrCreate(storage::SecureStore store, DeviceIdService::OpenPreferences openPreferences,
                                  bool force)
{
    const QPointer<storage::PreferencesStore> preferences(co_await openPreferences());
    // Tests the pointer at each use, since the store can disappear during any of the waits between
    // them.
    const auto requirePreferences = [&preferences]() -> storage::PreferencesStore & {
        if (!preferences) {
            throw std::runtime_error("the preferences store is gone");
        }
        return *preferences;
    };
    // Fails before the secure store is read when there are no preferences to work with.
    requirePreferences();

    const std::optional<QString> stored = co_await readStoredId(store);
    if (stored && isValidDeviceId(*stored)) {
        // The secure store wins: a preferences copy that is absent or different is overwritten
        // with its id.
        if (legacyDeviceId(requirePreferences()) != *stored) {
            co_await requirePreferences().setString(QLatin1String(storage::keys::kDeviceId), *stored);
        }
        co_return *stored;
    }

    const QString legacy = legacyDeviceId(requirePreferences());
    if (!legacy.isEmpty()) {
        // Sanitized before it is judged, so "unknown host" is tested as "unknown-host" and refused
        // as a placeholder.
        const QString sanitized = sanitizeDeviceId(legacy);
        if (isAdoptableLegacyId(sanitized)) {
            co_await persist(store, preferences, sanitized);
            co_return sanitized;
        }
        // An existing sign-in keeps the id the backend already knows, until the next sign-in.
        if (!force && co_await tokenStored(store)) {
            // Returned without being stored, so a later load makes this decision again. A forced
            // load skips this branch and creates a new id.
            co_return sanitized;
        }
    }

    const QString created = generateDeviceId();
    co_await persist(store, preferences, created);
    co_return created;
}

} // namespace

DeviceIdService::DeviceIdService(StoreProvider store, OpenPreferences openPreferences, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_openPreferences(std::move(openPreferences))
{
}

DeviceIdService::DeviceIdService(core::StateGraph &graph)
    : DeviceIdService([store = storage::SecureStore::of(graph)] { return store; },
                      [] { return storage::PreferencesStore::open(); })
{
}

// An ordinary function that passes copies to a coroutine, so the returned task does not refer to
// this service.
QCoro::Task<QString> DeviceIdService::loadOrCreateDeviceId(bool force) const
{
    return loadOrCreate(m_store(), m_openPreferences, force);
}

QCoro::Task<> DeviceIdService::persistDeviceId(QString id) const
{
    return openAndPersist(m_store(), m_openPreferences, std::move(id));
}

QCoro::Task<bool> DeviceIdService::hasStoredAccessToken() const { return tokenStored(m_store()); }

engine::SharedCompletion<QString> DeviceIdService::startLoad(bool force)
{
    engine::SharedCompletion<QString> completion;
    // Set before the load begins, because a QCoro task runs at once up to its first wait. A load
    // that finished without waiting would otherwise be recorded as pending after its end.
    m_pending = completion;
    core::startDetached(
        runLoad(QPointer<DeviceIdService>(this), ++m_loadGeneration, loadOrCreateDeviceId(force), completion),
        QStringLiteral("DeviceIdService: load failed"));
    return completion;
}

QCoro::Task<> DeviceIdService::runLoad(QPointer<DeviceIdService> self, quint64 generation, QCoro::Task<QString> load,
                                       engine::SharedCompletion<QString> completion)
{
    // Result or failure is held back until the service's state is settled. The generation keeps an
    // older load from clearing the pending entry of a newer one.
    std::optional<QString> id;
    std::exception_ptr failure;
    try {
        id = co_await std::move(load);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pending load is cleared before anyone waiting hears of the result.
    if (self && self->m_loadGeneration == generation) {
        self->m_pending.reset();
        // A failure caches nothing, so the next getDeviceId starts a new load.
        if (id) {
            self->m_cachedId = id;
        }
    }
    // The completion is held by value, so those waiting get an answer even if the service is gone.
    if (id) {
        completion.complete(*id);
    } else {
        completion.fail(failure);
    }
}

QCoro::Task<QString> DeviceIdService::getDeviceId()
{
    if (m_cachedId) {
        // A copy: QCoro moves from what co_return is handed, which would empty the cache.
        co_return QString(*m_cachedId);
    }
    // Copied to a local, since m_pending is reset before the wait ends.
    const engine::SharedCompletion<QString> pending = m_pending ? *m_pending : startLoad(false);
    co_return co_await pending.wait();
}

QCoro::Task<QString> DeviceIdService::refreshDeviceId() { return refresh(QPointer<DeviceIdService>(this)); }

QCoro::Task<QString> DeviceIdService::refresh(QPointer<DeviceIdService> self)
{
    // Wait until no load runs, so two loads never overlap; a failed one fails this call too.
    while (self && self->m_pending) {
        const engine::SharedCompletion<QString> pending = *self->m_pending;
        // A loop and not a single check: of two refreshes waiting for the same load, the first to
        // resume starts its own, and the second must then wait for that one.
        co_await pending.wait();
    }
    if (!self) {
        throw std::runtime_error("the device id service is gone");
    }
    // With the cache empty, a getDeviceId call made during the refresh joins the new load instead
    // of returning the old id.
    self->m_cachedId.reset();
    const engine::SharedCompletion<QString> load = self->startLoad(true);
    co_return co_await load.wait();
}

namespace {

QPointer<DeviceIdService> serviceOf(core::StateGraph &graph) { return &graph.read<DeviceIdService>(); }

QCoro::Task<QString> readThrough(QPointer<DeviceIdService> service, bool refresh)
{
    // The reader can be kept longer than the service, so each call checks the pointer and throws
    // once the service is gone.
    if (!service) {
        throw std::runtime_error("the device id service is gone");
    }
    QCoro::Task<QString> reading = refresh ? service->refreshDeviceId() : service->getDeviceId();
    co_return co_await std::move(reading);
}

} // namespace

DeviceIdReader deviceIdReader(core::StateGraph &graph)
{
    // The service is looked up once, when the reader is made, and not at each call.
    return [service = serviceOf(graph)] { return readThrough(service, false); };
}

DeviceIdReader deviceIdRefresher(core::StateGraph &graph)
{
    return [service = serviceOf(graph)] { return readThrough(service, true); };
}

} // namespace profile
