#pragma once

#include "app/core/state_holder.h"

#include <QObject>

namespace shell {

// The main window's pages, in side-menu order.
enum class MainPage { Home, MyAccount, Settings };

// The app-wide selected page of the main window, initially Home. It outlives the main window,
// so a rebuilt window opens on the page the user left.
class SelectedPage final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectedPage)
public:
    SelectedPage() = default;

    [[nodiscard]] MainPage value() const { return m_state.value(); }
    void select(MainPage page) { m_state.set(page); }
    [[nodiscard]] const core::StateHolder<MainPage> &state() const { return m_state; }

private:
    core::StateHolder<MainPage> m_state{MainPage::Home};
};

} // namespace shell
