// config-check [FILE]: reads one WireGuard configuration text, as the backend's answer carries
// it in "data"."config" (FILE, or standard input without one), and prints exactly what the
// tunnel back-end would be handed for it: the text after the client's preparation and the
// plug-in's safety filter. Dropped settings are named (key only) on standard error. A
// configuration the tunnel would refuse prints the reason on standard error and exits 1;
// an unreadable file exits 2.

#include "app/vpn/prepare_config.h"

#include "plugins/wireguard/command_key_filter.h"
#include "plugins/wireguard/wireguard_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace {

constexpr int kRefused = 1;
constexpr int kUnreadable = 2;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() > 1 || arguments.value(0) == QLatin1String("--help")) {
        err << "usage: config-check [FILE]\n";
        return kUnreadable;
    }
    QFile input;
    const bool opened = arguments.isEmpty() ? input.open(stdin, QIODevice::ReadOnly)
                                            : (input.setFileName(arguments.first()), input.open(QIODevice::ReadOnly));
    if (!opened) {
        err << "config-check: cannot read "
            << (arguments.isEmpty() ? QStringLiteral("standard input") : arguments.first()) << ": "
            << input.errorString() << "\n";
        return kUnreadable;
    }
    const QString received = QString::fromUtf8(input.readAll());

    const plugins::wireguard::CommandKeyFilterResult filtered =
        plugins::wireguard::dropCommandKeys(vpn::prepareConfig(received));
    for (const QString &key : filtered.droppedKeys) {
        err << "config-check: dropped the " << key << " setting (a configuration never runs or saves anything)\n";
    }
    const auto parsed = plugins::wireguard::parseWgQuickConfig(filtered.config);
    if (!parsed.ok()) {
        err << parsed.error << "\n";
        return kRefused;
    }
    out << filtered.config << "\n";
    return 0;
}
