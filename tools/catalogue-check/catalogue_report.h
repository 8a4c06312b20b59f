#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace cataloguecheck {

// What the client makes of one list answer: the kept locations and nodes with each node's
// best machine, location score and probe host, and the node the fastest rule picks; or, for
// a refused answer, why, the message the list failure carries and the sentence users see.
// `kindWord` is "Server" for the shared list and "Dedicated server" for the dedicated one.
[[nodiscard]] QJsonObject catalogueReport(const QByteArray &body, const QString &kindWord);

} // namespace cataloguecheck
