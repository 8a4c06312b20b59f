#include "plugins/secure_storage/secure_storage_settings.h"

#include <QFileInfo>

namespace plugins {

namespace {
const QString kDirectoryOption = QStringLiteral("--secure-store-dir");
} // namespace

engine::ParseResult<SecureStorageSettings> parseSecureStorageArguments(const QStringList &arguments)
{
    using Result = engine::ParseResult<SecureStorageSettings>;
    SecureStorageSettings settings;
    bool directoryGiven = false;
    for (const QString &argument : arguments) {
        if (argument != kDirectoryOption && !argument.startsWith(kDirectoryOption + QLatin1Char('='))) {
            continue;
        }
        const QString directory = argument.mid(kDirectoryOption.size() + 1);
        if (directory.isEmpty()) {
            return Result::failure(
                QStringLiteral("%1 needs a folder, as in %1=/tmp/zembrel-profile.").arg(kDirectoryOption));
        }
        if (directoryGiven) {
            // Two folders would leave one of the user's secrets somewhere they did not expect.
            return Result::failure(QStringLiteral("%1 was given more than once.").arg(kDirectoryOption));
        }
        settings.directory = QFileInfo(directory).absoluteFilePath();
        directoryGiven = true;
    }
    return Result::success(settings);
}

} // namespace plugins
