#pragma once

#include "network_lab.h"

#include "devbackend/real_peer.h"

#include <QUrl>

namespace tunneltest {

// A lab peer as the local backend is told about it (zembrel-devbackend --real-peer).
[[nodiscard]] devbackend::RealPeer labPeer(const NetworkLab &lab, int peer = NetworkLab::kFirstPeer);

// The public-IP echo on the peers' tunnel side.
[[nodiscard]] QUrl labPublicIpEchoUrl();

} // namespace tunneltest
