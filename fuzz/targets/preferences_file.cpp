// The preferences file as the client reads it at start, then every value read back through the
// store the way the settings and the screens ask for it.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "app/storage/preferences_file.h"
#include "app/storage/preferences_store.h"

#include <array>
#include <functional>
#include <utility>

ZEMBREL_FUZZ_TARGET(preferences_file)
{
    QString problem;
    const std::optional<QJsonObject> entries =
        storage::preferences_file::parseEntries(fuzz::bytesOf(data, size), problem);
    if (!entries) {
        fuzz::require(!problem.isEmpty(), "a refused file says why");
        return;
    }
    // Never saved: the store only writes on a change.
    const storage::PreferencesStore store(QStringLiteral("/nonexistent/preferences.json"), *entries);
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        const QString key = it.key();
        const QString type = it.value()[QLatin1String("type")].toString();
        fuzz::require(store.contains(key), "every entry read is held");
        // Each entry reads back through the getter of its type; the others refuse it.
        const std::array<std::pair<const char *, std::function<bool()>>, 4> readers{{
            {"text", [&] { return store.getString(key).has_value(); }},
            {"int", [&] { return store.getInt(key).has_value(); }},
            {"bool", [&] { return store.getBool(key).has_value(); }},
            {"textList", [&] { return store.getStringList(key).has_value(); }},
        }};
        for (const auto &[readerType, read] : readers) {
            const bool own = type == QLatin1String(readerType);
            try {
                fuzz::require(read() && own, "an entry reads back through the getter of its type");
            } catch (const storage::PreferencesError &) {
                fuzz::require(!own, "the getter of an entry's own type reads it");
            }
        }
        if (type == QLatin1String("int")) {
            // A time stamp from the file is checked against now before any arithmetic.
            try {
                (void)store.isCacheFresh(key, std::chrono::hours(24));
            } catch (const storage::PreferencesError &) {
            }
        }
    }
}
