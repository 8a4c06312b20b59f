/*
 * Fixes the failure wording: "Server" with networkErrorTail gives "Failed to load Server list:
 * Network error".
 */
#include "app/servers/list_failure.h"

namespace servers {

QString listFailureMessage(const QString &kindWord, const QString &tail)
{
    return QStringLiteral("Failed to load ") + kindWord + QStringLiteral(" list: ") + tail;
}

QString networkErrorTail() { return QStringLiteral("Network error"); }

} // namespace servers
