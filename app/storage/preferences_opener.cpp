/*
 * Creates the preferences store on demand and hands out a raw pointer to it, while the shared
 * State keeps ownership. open() answers from the finished store, else joins the pending load, else
 * starts one through loadInto, which asks for the path, awaits the loader and fills the store.
 */
#include "app/storage/preferences_opener.h"

#include "app/storage/preferences_file.h"
#include "engine/async.h"

#include <optional>

namespace storage {

struct PreferencesOpener::State {
    PathProvider path;
    Loader loader;
    std::unique_ptr<PreferencesStore> store;
    std::optional<engine::SharedCompletion<PreferencesStore *>> pending;
};

namespace {
QCoro::Task<PreferencesStore *> loadInto(std::shared_ptr<PreferencesOpener::State> state);
}

PreferencesOpener::PreferencesOpener(PathProvider path, Loader loader)
    : m_state(std::make_shared<State>(State{std::move(path), std::move(loader), nullptr, std::nullopt}))
{
}

PreferencesOpener::~PreferencesOpener() = default;

QCoro::Task<PreferencesStore *> PreferencesOpener::open()
{
    // The local copy keeps State alive across the suspension, even if the opener is destroyed
    // meanwhile.
    const std::shared_ptr<State> state = m_state;
    if (state->store) {
        co_return state->store.get();
    }
    if (!state->pending) {
        state->pending = engine::share(loadInto(state));
    }
    const engine::SharedCompletion<PreferencesStore *> pending = *state->pending;
    try {
        co_return co_await pending.wait();
    } catch (...) {
        // Forget the failed load so that the next open starts a new one.
        if (state->pending == pending) {
            // Several waiters can see the same failure. The comparison stops a late one from
            // dropping a newer load that another caller has already started.
            state->pending.reset();
        }
        throw;
    }
}

namespace {
QCoro::Task<PreferencesStore *> loadInto(std::shared_ptr<PreferencesOpener::State> state)
{
    const QString path = state->path();
    QJsonObject entries = co_await state->loader(path);
    state->store = std::make_unique<PreferencesStore>(path, std::move(entries));
    co_return state->store.get();
}
} // namespace

PreferencesOpener &PreferencesOpener::process()
{
    static PreferencesOpener opener(&preferences_file::defaultPath, [](QString path) -> QCoro::Task<QJsonObject> {
        co_return preferences_file::load(path);
    });
    return opener;
}

} // namespace storage
