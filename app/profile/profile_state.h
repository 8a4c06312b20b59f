#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace profile {

// What the client knows about the signed-in user: the backend's user object, as last received or
// cached, and whether a refresh is under way. Immutable; a change is a new record.
struct ProfileState {
    bool isLoading = false;
    // Secret members included; only the stored copy is stripped. Absent before the first load
    // and after sign-out.
    std::optional<QVariantMap> userData;

    // "ProfileState(isLoading: ..., userData: ...)" with secret members of the user left out.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const ProfileState &, const ProfileState &) = default;
};

} // namespace profile
