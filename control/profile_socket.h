#pragma once

#include <QString>
#include <QStringList>

// Where a client's control socket lives. One client runs per profile (the folder its
// preferences live in): its socket is named after that folder, so a test or the demo, which use
// profiles of their own, never reach the installed client. On Linux the socket is a file in the
// user's runtime folder (owner-only); on Windows it is a named pipe carrying the user's name.
namespace control {

// The profile folder the client's arguments name: the `data_dir` of the file `--config` names,
// else the folder `--secure-store-dir` names, else "" (the installed client's own profile).
[[nodiscard]] QString profileFolderOf(const QStringList &clientArguments);

// "zembrelvpn" for the installed profile, "zembrelvpn-" and a digest of the folder otherwise.
[[nodiscard]] QString socketNameFor(const QString &profileFolder);

// The address to listen on or connect to: a file path on Linux ("" when the user has no usable
// runtime folder), a pipe name on Windows.
[[nodiscard]] QString socketAddressFor(const QString &profileFolder);

} // namespace control
