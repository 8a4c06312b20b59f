#pragma once

#include "app/core/state_holder.h"

#include <QObject>
#include <QString>
#include <optional>

namespace core {
class StateGraph;
}

namespace ui {

enum class ThemeMode { Light, Dark, System };

// "dark" and "light" choose those modes; anything else, including other letter cases or no
// value at all, follows the system.
[[nodiscard]] ThemeMode themeModeFromPreference(const std::optional<QString> &stored);
[[nodiscard]] QString preferenceTextOf(ThemeMode mode);

// appThemeMode: the app-wide appearance choice the root application follows.
class AppThemeMode final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppThemeMode)
public:
    explicit AppThemeMode(ThemeMode initial = ThemeMode::System) : m_state(initial) {}

    [[nodiscard]] ThemeMode value() const { return m_state.value(); }
    void set(ThemeMode mode) { m_state.set(mode); }
    [[nodiscard]] const core::StateHolder<ThemeMode> &state() const { return m_state; }

private:
    core::StateHolder<ThemeMode> m_state;
};

} // namespace ui
