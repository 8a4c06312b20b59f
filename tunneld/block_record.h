#pragma once

#include "tunneld/kill_switch.h"

#include <QString>

#include <optional>

namespace tunneld {

// The kill switch's block as the helper's state folder remembers it, so that a helper started
// later (after a restart, a crash or a reboot that emptied the firewall) puts the same block
// back and holds it until the user lifts it.
class BlockRecord final {
public:
    explicit BlockRecord(QString stateDirectory);

    // Throws TunnelError when the record cannot be written.
    void save(const BlockOpenings &openings) const;
    // None when there is no record. The interface name is not recorded: it is the helper's own
    // setting. A damaged record is logged and gives what could be read of it.
    [[nodiscard]] std::optional<BlockOpenings> load() const;
    void remove() const;

private:
    [[nodiscard]] QString path() const;

    QString m_stateDirectory;
};

} // namespace tunneld
