#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace tunneld {

// The user whose tunnel (or kill-switch block) is in place. Several people may share a computer
// and the helper's group; while one of them has a tunnel, only they and root may start, stop
// or lift it. Kept in the state folder, so a helper restarted under a block left in place still
// knows whose it is.
class TunnelOwner final {
public:
    explicit TunnelOwner(QString stateDirectory);

    [[nodiscard]] std::optional<uid_t> uid() const { return m_uid; }
    // Root, the owner, and anyone while nobody owns the tunnel.
    [[nodiscard]] bool admits(uid_t caller) const;

    void set(uid_t owner);
    void clear();

private:
    [[nodiscard]] QString recordPath() const;

    QString m_stateDirectory;
    std::optional<uid_t> m_uid;
};

// What a caller hears when the tunnel belongs to someone else.
[[nodiscard]] QString anotherUsersTunnelMessage();

} // namespace tunneld
