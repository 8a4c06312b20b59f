#include "fuzz/support/fuzz_target.h"

#include <QCoreApplication>

namespace fuzz {

void prepareProcess(int &argc, char **argv)
{
    // Never deleted: libFuzzer ends the process from inside its loop, and at that point
    // the Qt state the application would tear down may already be gone.
    static QCoreApplication *application = nullptr;
    if (application == nullptr) {
        application = new QCoreApplication(argc, argv);
    }
}

} // namespace fuzz
