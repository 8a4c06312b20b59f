#pragma once

#include "app/storage/preferences_store.h"

#include <QCoroTask>
#include <functional>
#include <memory>

namespace storage {

// Loads the store once and hands the same instance to every caller. Callers that arrive while
// the load runs wait for that load; a failed load reaches all of them and the next open
// tries again.
class PreferencesOpener final {
public:
    using PathProvider = std::function<QString()>;
    using Loader = std::function<QCoro::Task<QJsonObject>(QString path)>;

    PreferencesOpener(PathProvider path, Loader loader);
    ~PreferencesOpener();
    PreferencesOpener(const PreferencesOpener &) = delete;
    PreferencesOpener &operator=(const PreferencesOpener &) = delete;

    [[nodiscard]] QCoro::Task<PreferencesStore *> open();

    // The opener behind PreferencesStore::open(): the default file, read from disk.
    [[nodiscard]] static PreferencesOpener &process();

    // Shared with the load in flight, which may outlive a call to open().
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace storage
