#pragma once

#include <QJsonObject>
#include <QString>

namespace cli {

// The client's answers as a person reads them in a terminal (--json prints them as they came).
[[nodiscard]] QString statusText(const QJsonObject &status);
[[nodiscard]] QString locationsText(const QJsonObject &answer);
[[nodiscard]] QString devicesText(const QJsonObject &answer);

} // namespace cli
