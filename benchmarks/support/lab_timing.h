#pragma once

#include "network_lab.h"

#include <QElapsedTimer>
#include <QString>

#include <vector>

// What the lab benchmarks share: medians, and the bare cost of a tunnel.
namespace benchlab {

[[nodiscard]] double median(std::vector<double> values);
[[nodiscard]] double millisecondsOf(const QElapsedTimer &timer);

// The tunnel of `config` (wg-quick text for the lab's first client address) brought up by hand,
// as cheaply as the tools allow, until the first handshake; in milliseconds.
[[nodiscard]] double bareHandshakeMs(const tunneltest::NetworkLab &lab, const QString &config,
                                     const char *clientAddress = tunneltest::NetworkLab::kClientTunnelAddress,
                                     int peer = tunneltest::NetworkLab::kFirstPeer);

} // namespace benchlab
