#pragma once

#include <QCoroTask>
#include <QStringList>

#include <chrono>

namespace vpn {

// The IP addresses of `hosts` (names or literals), each host's looked up at once, for the kill
// switch to let through while it blocks, so that the next configuration can still be fetched.
// A host that does not resolve within `limit` adds nothing; at most kMaxBlockOpenings in all.
[[nodiscard]] QCoro::Task<QStringList> resolveAddresses(QStringList hosts, std::chrono::milliseconds limit);

// As many addresses as the tunnel helper accepts with one start.
inline constexpr int kMaxBlockOpenings = 16;

} // namespace vpn
