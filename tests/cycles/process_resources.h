#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace cycletest {

// The open descriptors of process `pid` (0: this process), each as "number -> what it refers
// to" ("socket:[inode]", "anon_inode:[eventfd]", a file's path), in descriptor order; the
// listing's own descriptor is left out. Throws std::runtime_error when /proc cannot be read for
// that process.
[[nodiscard]] QStringList openDescriptors(qint64 pid = 0);

// The open descriptors of `pid` once there are `count` of them again, or as they are when
// `limitMs` has passed first; the event loop runs meanwhile, so replies and deletions finish.
[[nodiscard]] QStringList openDescriptorsOnceBackAt(qint64 pid, qsizetype count, int limitMs);

// The open descriptors of `pid` once the listing has stayed the same for a moment (transfers
// and deletions in flight have finished), or as it is when `limitMs` has passed first.
[[nodiscard]] QStringList openDescriptorsAtRest(qint64 pid, int limitMs);

// What differs between two listings, for a failure message: the entries only `now` has, then
// those only `before` had.
[[nodiscard]] QString descriptorChange(const QStringList &before, const QStringList &now);

// Lets the global thread pool's threads (those that parse the catalogue) end as soon as they
// are idle rather than 30 s after their last use, so the descriptors they hold are not there at
// one count and gone at the next, passing for descriptors a cycle gave back.
void endIdlePooledThreads();

// This process's resident memory (VmRSS) in KiB. Throws std::runtime_error when
// /proc/self/status cannot be read or has no such line.
[[nodiscard]] qint64 residentKibibytes();

} // namespace cycletest
