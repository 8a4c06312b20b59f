/*
 * Reads from /proc which descriptors a process holds open and how much memory this process has
 * resident, in forms that two readings can be compared by. openDescriptors takes a single reading;
 * the two waiting functions repeat it with the event loop running, until the count matches or two
 * readings agree. descriptorChange then tells two such listings apart.
 */
#include "process_resources.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace cycletest {

namespace {

struct DirectoryCloser {
    void operator()(DIR *directory) const { closedir(directory); }
};

QString linkTarget(int directory, const char *name)
{
    QByteArray target(PATH_MAX, '\0');
    // readlinkat writes no terminating zero, so the returned length decides where the target ends.
    const ssize_t length = readlinkat(directory, name, target.data(), static_cast<size_t>(target.size()));
    // A descriptor closed between the listing and this read is reported as such.
    return length < 0 ? QStringLiteral("(closed meanwhile)") : QString::fromLocal8Bit(target.left(length));
}

// The entries of `listing` that `reference` does not have.
QStringList entriesMissingFrom(const QStringList &reference, const QStringList &listing)
{
    QStringList remaining = reference;
    QStringList missing;
    for (const QString &entry : listing) {
        // Removing one match at a time keeps count of duplicates: against one "a", a listing with
        // two reports the second as missing.
        if (!remaining.removeOne(entry)) {
            missing.append(entry);
        }
    }
    return missing;
}

} // namespace

QStringList openDescriptors(qint64 pid)
{
    const QByteArray path = pid == 0 ? QByteArray("/proc/self/fd") : "/proc/" + QByteArray::number(pid) + "/fd";
    const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(path.constData()));
    if (!directory) {
        throw std::runtime_error("cannot list the open descriptors in " + path.toStdString() + ": "
                                 + std::strerror(errno));
    }
    const int listing = dirfd(directory.get());
    QList<QPair<int, QString>> found;
    while (const dirent *entry = readdir(directory.get())) {
        bool isNumber = false;
        const int descriptor = QByteArray(entry->d_name).toInt(&isNumber);
        // Skips "." and "..", and for this process the descriptor that the listing itself opened,
        // which would otherwise show up in each reading.
        if (!isNumber || (pid == 0 && descriptor == listing)) {
            continue;
        }
        found.append({descriptor, linkTarget(listing, entry->d_name)});
    }
    // Sorted while the descriptors are still numbers, so 9 comes before 10.
    std::sort(found.begin(), found.end());
    QStringList descriptors;
    for (const auto &[descriptor, target] : found) {
        descriptors.append(QStringLiteral("%1 -> %2").arg(descriptor).arg(target));
    }
    return descriptors;
}

QStringList openDescriptorsOnceBackAt(qint64 pid, qsizetype count, int limitMs)
{
    QStringList descriptors;
    (void)QTest::qWaitFor(
        [&] {
            // Kept outside the lambda so that on a timeout the caller still gets the last reading.
            descriptors = openDescriptors(pid);
            return descriptors.size() == count;
        },
        limitMs);
    return descriptors;
}

QStringList openDescriptorsAtRest(qint64 pid, int limitMs)
{
    constexpr int kRestMs = 300;
    QStringList descriptors = openDescriptors(pid);
    QElapsedTimer waited;
    waited.start();
    // The limit is checked before each pause, so the wait can overrun it by about one pause. When
    // it runs out, the last reading is returned though it may still be changing.
    while (waited.elapsed() < limitMs) {
        QTest::qWait(kRestMs);
        QStringList now = openDescriptors(pid);
        if (now == descriptors) {
            break;
        }
        descriptors = std::move(now);
    }
    return descriptors;
}

QString descriptorChange(const QStringList &before, const QStringList &now)
{
    // Both lists go into one arg() call, so a "%2" inside a file name is not taken for a
    // placeholder. A number reused for another target appears under both headings.
    return QStringLiteral("new:\n%1\ngone:\n%2")
        .arg(entriesMissingFrom(before, now).join(QLatin1Char('\n')),
             entriesMissingFrom(now, before).join(QLatin1Char('\n')));
}

// Changes the pool shared by the whole process. Qt applies the timeout to threads created
// afterwards, so call this before work goes to the pool.
void endIdlePooledThreads() { QThreadPool::globalInstance()->setExpiryTimeout(0); }

qint64 residentKibibytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read /proc/self/status: " + status.errorString().toStdString());
    }
    // "VmRSS:     123456 kB"
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    throw std::runtime_error("/proc/self/status has no VmRSS line");
}

} // namespace cycletest
