/*
 * Passes a forced update request to the installed handler, moving the details into it; without a
 * handler it logs them and drops the request.
 */
#include "app/servers/forced_update_hook.h"

#include "app/shell/log_sink.h"

namespace servers {

void ForcedUpdateHook::showForcedUpdate(std::optional<backend::UnsupportedVersionError> details) const
{
    if (!m_handler) {
        logSink(QStringLiteral("Forced update requested, but no update screen is registered: ")
                + (details ? details->message() : QStringLiteral("no details")));
        return;
    }
    m_handler(std::move(details));
}

} // namespace servers
