#pragma once

#include <QString>

namespace servers {

// The message of a list that could not be loaded: "Failed to load " + kind word + " list: " +
// tail. The repository and tools/catalogue-check both word it this way.
[[nodiscard]] QString listFailureMessage(const QString &kindWord, const QString &tail);

// The tail for every failure after the request was sent: the user learns nothing more from
// the transport error, the status or the malformed body, which go to the log instead.
[[nodiscard]] QString networkErrorTail();

} // namespace servers
