// zembrel-tunneld: the privileged helper that runs the client's WireGuard tunnel on Linux.
// It needs root or CAP_NET_ADMIN, listens on a Unix socket (see tunnel_protocol.h) and runs
// until SIGTERM or SIGINT, when it takes the tunnel and its DNS settings down; a kill switch
// block stays for the next helper to hold until the user lifts it.
#include "tunneld/control_server.h"
#include "tunneld/peer_credentials.h"
#include "tunneld/tunnel_service.h"
#include "tunneld/tunneld_options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bit position of CAP_NET_ADMIN in Linux's capability masks, so the mask value tested for is
// 0x1000.
constexpr int kNetAdminCapability = 12;

// Carries a signal into the event loop: onSignal() writes to end 1 and the notifier in main()
// watches end 0.
int g_signalPipe[2] = {-1, -1};

// Only calls write(), which is async-signal-safe; quitting the Qt application from inside a
// handler is not. The byte's value is irrelevant, since its arrival alone makes the notifier fire.
void onSignal(int)
{
    const char byte = 1;
    (void)!write(g_signalPipe[1], &byte, 1);
}

// Tests the effective capability mask, so a non-root process granted the capability passes too.
// For "CapEff: 0000000000001000" the shift by 12 leaves 1, and the answer is true.
bool hasNetAdmin()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        // Without a readable status file, being root is the only evidence left.
        return geteuid() == 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:")) {
            bool ok = false;
            const qulonglong capabilities = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (capabilities >> kNetAdminCapability & 1U) != 0;
        }
    }
    return false;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "zembrel-tunneld: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const auto options = tunneld::parseTunneldOptions(QCoreApplication::arguments());
    if (!options.ok()) {
        return fail(options.error);
    }
    if (!hasNetAdmin()) {
        return fail(QStringLiteral("needs root or CAP_NET_ADMIN to manage network interfaces."));
    }
    // The mask comes before anything is created. The chmod is still needed because mkpath()
    // succeeds on a folder that already exists and leaves its mode as it was.
    umask(077);
    if (!QDir().mkpath(options.value->tunnel.stateDirectory)
        || chmod(QFile::encodeName(options.value->tunnel.stateDirectory).constData(), 0700) != 0) {
        return fail(QStringLiteral("cannot create the state folder %1.").arg(options.value->tunnel.stateDirectory));
    }
    // A missing group does not stop the helper: the empty optional is handed on, and
    // mayDriveTunnel() then admits root alone.
    const std::optional<gid_t> group = tunneld::groupIdOf(options.value->allowedGroup);
    if (!group) {
        std::fprintf(stderr, "zembrel-tunneld: there is no group \"%s\"; only root may use the tunnel.\n",
                     qPrintable(options.value->allowedGroup));
    }

    // The pair must exist before the handlers are installed, or an early signal would write to
    // descriptor -1.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        return fail(QStringLiteral("cannot set up signal handling."));
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // Writing to a client that has hung up then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The inner scope destroys the server first, then the tunnel it refers to, while the
    // application object still exists.
    int exitCode = 0;
    {
        tunneld::TunnelService tunnel(options.value->tunnel);
        // Leftovers are dealt with before the socket opens, so no client's start can meet them.
        tunnel.recoverLeftovers();
        tunneld::ControlServer server(tunnel, group, options.value->limits);
        QString error;
        if (!server.listen(options.value->socketPath, &error)) {
            return fail(QStringLiteral("cannot listen on %1: %2").arg(options.value->socketPath, error));
        }
        std::fprintf(stderr, "zembrel-tunneld: listening on %s\n", qPrintable(options.value->socketPath));
        exitCode = QCoreApplication::exec();
    }
    QFile::remove(options.value->socketPath);
    return exitCode;
}
