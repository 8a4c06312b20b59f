#pragma once

#include "app/backend/unsupported_version_error.h"

#include <QObject>

#include <functional>
#include <optional>

namespace servers {

// Where the catalogue asks for the forced update screen when the backend refuses this app
// version. The app version service installs the handler that tears the tunnel down and shows
// the update screen; until it does, a request is only logged.
class ForcedUpdateHook final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ForcedUpdateHook)
public:
    // Starts the forced update and returns at once; never throws.
    using Handler = std::function<void(std::optional<backend::UnsupportedVersionError> details)>;

    ForcedUpdateHook() = default;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void showForcedUpdate(std::optional<backend::UnsupportedVersionError> details) const;

private:
    Handler m_handler;
};

} // namespace servers
