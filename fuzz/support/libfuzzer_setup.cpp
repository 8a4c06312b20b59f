// The part every libFuzzer program shares; its target file adds LLVMFuzzerTestOneInput.
#include "fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::prepareProcess(*argc, *argv);
    return 0;
}

// Never called in these programs: the macro defines the body without a table.
fuzz::TargetRegistration::TargetRegistration(const char *, TargetBody) {}
