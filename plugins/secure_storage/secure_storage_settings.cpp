/*
 * Turns command-line options into store settings: the values of both options are collected from
 * the whole argument list, duplicates are refused, and only then are the values applied over the
 * defaults. The folder is applied before the key choice because it changes that choice's default.
 * The first problem found ends parsing with a failure that names the option.
 */
#include "plugins/secure_storage/secure_storage_settings.h"

#include <QFileInfo>

namespace plugins {

namespace {

const QString kDirectoryOption = QStringLiteral("--secure-store-dir");
const QString kKeyOption = QStringLiteral("--secure-store-key");

// The value of `--name=value` options named `name`; a bare `--name` gives an empty value.
QStringList valuesOf(const QStringList &arguments, const QString &name)
{
    QStringList values;
    for (const QString &argument : arguments) {
        if (argument == name || argument.startsWith(name + QLatin1Char('='))) {
            // For a bare name the start position lies one past the end, where mid() gives an empty
            // string.
            values.append(argument.mid(name.size() + 1));
        }
    }
    return values;
}

} // namespace

engine::ParseResult<SecureStorageSettings> parseSecureStorageArguments(const QStringList &arguments)
{
    using Result = engine::ParseResult<SecureStorageSettings>;
    SecureStorageSettings settings;
    const QStringList directories = valuesOf(arguments, kDirectoryOption);
    const QStringList keySources = valuesOf(arguments, kKeyOption);
    // Two values would leave one of the user's secrets somewhere they did not expect.
    for (const QString &option : {kDirectoryOption, kKeyOption}) {
        if (valuesOf(arguments, option).size() > 1) {
            return Result::failure(QStringLiteral("%1 was given more than once.").arg(option));
        }
    }
    if (!directories.isEmpty()) {
        if (directories.constFirst().isEmpty()) {
            return Result::failure(
                QStringLiteral("%1 needs a folder, as in %1=/tmp/zembrel-profile.").arg(kDirectoryOption));
        }
        // A relative folder is resolved against the working directory now, so a later change of
        // directory does not move the store.
        settings.directory = QFileInfo(directories.constFirst()).absoluteFilePath();
        // A folder alone selects the key file; `--secure-store-key=keyring` beside it still wins
        // below, giving KeyringOrKeyFile.
        settings.keySource = StoreKeySource::KeyFile;
    }
    if (!keySources.isEmpty()) {
        if (keySources.constFirst() == QLatin1String("file")) {
            settings.keySource = StoreKeySource::KeyFile;
        } else if (keySources.constFirst() == QLatin1String("keyring")) {
            settings.keySource = StoreKeySource::KeyringOrKeyFile;
        } else {
            return Result::failure(QStringLiteral("%1 is \"file\" or \"keyring\".").arg(kKeyOption));
        }
    }
    return Result::success(settings);
}

} // namespace plugins
