/*
 * Gives reconnect an empty body: calling it changes no state.
 */
#include "app/vpn/vpn_controller.h"

namespace vpn {

void VpnController::reconnect(ReconnectReason) {}

} // namespace vpn
