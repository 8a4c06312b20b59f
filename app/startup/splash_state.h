#pragma once

#include <QString>

#include <optional>

namespace startup {

// What the splash flow learned at start: signed in or not, online or not, and who.
struct SplashState {
    bool isLoading = false; // false in every published state; the container's own loading stands for it
    bool isAuthenticated = false;
    bool hasInternet = false;
    std::optional<QString> token{};
    std::optional<QString> email{};
    bool isSocial = false;
    std::optional<QString> error{};

    // "SplashState(isLoading: ..., ...)"; a stored token is shown as "<hidden>".
    [[nodiscard]] QString toString() const;

    friend bool operator==(const SplashState &, const SplashState &) = default;
};

} // namespace startup
