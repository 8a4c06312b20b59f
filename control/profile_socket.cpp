#include "control/profile_socket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace control {

namespace {
// How many hex digits of the folder's digest the name carries.
constexpr qsizetype kDigestLength = 16;

// The value of `--name VALUE` or `--name=VALUE`, the last one given.
QString optionValue(const QStringList &arguments, const QString &name)
{
    QString value;
    const QString withEquals = name + QLatin1Char('=');
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == name && i + 1 < arguments.size()) {
            value = arguments[++i];
        } else if (arguments[i].startsWith(withEquals)) {
            value = arguments[i].mid(withEquals.size());
        }
    }
    return value;
}

QString dataDirInConfig(const QString &configPath)
{
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("data_dir")).toString();
}
} // namespace

QString profileFolderOf(const QStringList &clientArguments)
{
    QString folder;
    if (const QString config = optionValue(clientArguments, QStringLiteral("--config")); !config.isEmpty()) {
        folder = dataDirInConfig(config);
    }
    if (folder.isEmpty()) {
        folder = optionValue(clientArguments, QStringLiteral("--secure-store-dir"));
    }
    return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString socketNameFor(const QString &profileFolder)
{
    const QString base = QStringLiteral("zembrelvpn");
    if (profileFolder.isEmpty()) {
        return base;
    }
    const QByteArray digest = QCryptographicHash::hash(profileFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return base + QLatin1Char('-') + QString::fromLatin1(digest.left(kDigestLength));
}

QString socketAddressFor(const QString &profileFolder)
{
#ifdef _WIN32
    // Pipe names are shared by every session on the machine: the user's name keeps them apart.
    return socketNameFor(profileFolder) + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
    // Qt checks that the runtime folder is the user's own and owner-only, and makes it so.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return {};
    }
    return runtime + QLatin1Char('/') + socketNameFor(profileFolder) + QStringLiteral(".sock");
#endif
}

} // namespace control
