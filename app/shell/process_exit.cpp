/*
 * Asks the running Qt event loop to return with code 0.
 */
#include "app/shell/process_exit.h"

#include <QCoreApplication>

namespace shell {

void endProcess() { QCoreApplication::exit(0); }

} // namespace shell
