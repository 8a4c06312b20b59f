#pragma once

#include <QByteArray>
#include <QString>

namespace plugins {

// Files that only their owner may read: the store's folder (0700), the key file and the store
// file (0600). Every function throws StoreError with the reason it failed.

// Creates the folder if needed and makes sure only the owner can enter it.
void ensureOwnerOnlyDirectory(const QString &path);

// Replaces `path` with `bytes` atomically: a new owner-only file, without a name where the
// system allows it, is written, flushed to disk and renamed over the old one, so a crash leaves
// the old file or the new one, never half, and nothing beside them.
void writeOwnerOnlyFileAtomically(const QString &path, const QByteArray &bytes);

// Creates `path` with `bytes`, owner-only; fails if the path already exists (or is a link).
void createOwnerOnlyFile(const QString &path, const QByteArray &bytes);

// The content of a regular file, after narrowing its permissions to its owner if they were wider.
[[nodiscard]] QByteArray readOwnerOnlyFile(const QString &path);

// Renames `path` beside itself with ".unreadable-" and a time stamp appended, so a file that
// cannot be used any more is kept for inspection instead of being deleted.
void moveAside(const QString &path);

} // namespace plugins
