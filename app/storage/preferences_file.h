#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace storage::preferences_file {

// The on-disk form: {"format": 1, "values": {key: {"type": T, "value": V}}} with T one of
// "text", "int" (decimal text, so all 64 bits survive), "bool", "textList".
inline constexpr int kFormatVersion = 1;

// The file the process uses: preferences.json in the folder named last by useFolder, else in the
// platform's per-user configuration folder.
[[nodiscard]] QString defaultPath();

// Where the process keeps its preferences from now on (the data folder of its settings); empty
// means the platform's per-user configuration folder. The composition root names it before
// anything opens the store.
void useFolder(QString folder);

// Reads the entries. A missing file gives none. A file that exists but is not a valid store
// is moved aside (and logged) so one bad byte cannot keep the client from starting; the
// store then starts empty. A file that cannot be read at all throws PreferencesError.
[[nodiscard]] QJsonObject load(const QString &path);

// Replaces the file atomically (write a temporary, then rename). Throws PreferencesError.
void save(const QString &path, const QJsonObject &entries);

[[nodiscard]] bool isValidEntry(const QJsonValue &entry);

// The entries of a file's bytes, or nothing with `problem` saying why they are not a valid
// store. What load reads a file with.
[[nodiscard]] std::optional<QJsonObject> parseEntries(const QByteArray &bytes, QString &problem);

} // namespace storage::preferences_file
