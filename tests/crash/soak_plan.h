#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QtGlobal>

namespace crashtest {

// How many rounds a kill soak runs and the seed its random moments come from:
// ZEMBREL_SOAK_COUNT rounds (`ciRounds` without it, so a CI run stays short) and
// ZEMBREL_SOAK_SEED (a new seed each run without it). A failing round names the seed, so the
// same run can be had again.
struct SoakPlan {
    int rounds = 0;
    quint32 seed = 0;

    [[nodiscard]] static SoakPlan fromEnvironment(int ciRounds)
    {
        bool counted = false;
        const int rounds = qEnvironmentVariableIntValue("ZEMBREL_SOAK_COUNT", &counted);
        bool seeded = false;
        const quint32 seed = qEnvironmentVariable("ZEMBREL_SOAK_SEED").toUInt(&seeded);
        return {.rounds = counted && rounds > 0 ? rounds : ciRounds,
                .seed = seeded ? seed : QRandomGenerator::system()->generate()};
    }

    // What a failure message carries to repeat the run.
    [[nodiscard]] QString repeatWith(int round) const
    {
        return QStringLiteral("round %1 of %2; repeat with ZEMBREL_SOAK_SEED=%3 ZEMBREL_SOAK_COUNT=%2")
            .arg(round + 1)
            .arg(rounds)
            .arg(seed);
    }
};

} // namespace crashtest
