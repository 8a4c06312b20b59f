// fuzz_replay --target NAME DIR...
//
// Runs every file of the DIRs (saved corpus inputs and the inputs that once broke a parser)
// through the target NAME, under whatever sanitizers the build has. A finding aborts with the
// sanitizer's report after the line naming the file; a clean run prints how many files ran.
#include "fuzz/support/fuzz_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fuzz {

namespace {

std::map<std::string, TargetBody> &targets()
{
    static std::map<std::string, TargetBody> table;
    return table;
}

int usage()
{
    std::fprintf(stderr, "usage: fuzz_replay --target NAME DIR...\ntargets:");
    for (const auto &[name, body] : targets()) {
        std::fprintf(stderr, " %s", name.c_str());
    }
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

TargetRegistration::TargetRegistration(const char *name, TargetBody body) { targets().emplace(name, body); }

} // namespace fuzz

int main(int argc, char *argv[])
{
    if (argc < 4 || std::strcmp(argv[1], "--target") != 0) {
        return fuzz::usage();
    }
    const auto target = fuzz::targets().find(argv[2]);
    if (target == fuzz::targets().end()) {
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[2]);
        return fuzz::usage();
    }
    fuzz::prepareProcess(argc, argv);

    int replayed = 0;
    for (int index = 3; index < argc; ++index) {
        const QDir folder(QString::fromLocal8Bit(argv[index]));
        if (!folder.exists()) {
            std::fprintf(stderr, "fuzz_replay: no folder %s\n", argv[index]);
            return 2;
        }
        for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile file(entry.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "fuzz_replay: cannot read %s\n", qPrintable(entry.filePath()));
                return 2;
            }
            const QByteArray input = file.readAll();
            // Named first, so a sanitizer report that follows says which file it was.
            std::fprintf(stderr, "%s\n", qPrintable(entry.filePath()));
            // Exactly as long as the file, so a read past its end is one the sanitizer sees.
            const std::vector<std::uint8_t> exact(input.cbegin(), input.cend());
            target->second(exact.data(), exact.size());
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "fuzz_replay: no input for %s\n", argv[2]);
        return 2;
    }
    std::printf("%s: %d inputs replayed\n", argv[2], replayed);
    return 0;
}
