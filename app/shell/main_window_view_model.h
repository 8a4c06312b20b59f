#pragma once

#include "app/shell/selected_page.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace shell {

// The main window: which page the side menu shows, the logout after the user confirmed it,
// and every new VPN error shown once as a notice while the window exists.
// Not final: QML wraps creatable types in a class derived from them.
class MainWindowViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(MainWindowViewModel)
    Q_PROPERTY(Page selectedPage READ selectedPage WRITE selectPage NOTIFY selectedPageChanged)
    Q_PROPERTY(QString footerText READ footerText CONSTANT)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY loggingOutChanged)
public:
    // The pages as QML names them, in side-menu order (the values of MainPage).
    enum Page : int {
        Home = static_cast<int>(MainPage::Home),
        MyAccount = static_cast<int>(MainPage::MyAccount),
        Settings = static_cast<int>(MainPage::Settings),
    };
    Q_ENUM(Page)

    // Called with each VPN error message as it changes (previous, next); absent when none.
    using ErrorListener =
        std::function<void(const std::optional<QString> &previous, const std::optional<QString> &next)>;

    struct Dependencies {
        // Arranges for `listener` to hear of every new VPN state while `context` lives.
        std::function<void(QObject *context, ErrorListener listener)> listenToVpnErrors;
        std::function<QCoro::Task<>()> logout;
    };

    explicit MainWindowViewModel(QObject *parent = nullptr);
    MainWindowViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] Page selectedPage() const;
    void selectPage(Page page);
    [[nodiscard]] QString footerText() const;
    [[nodiscard]] bool loggingOut() const { return m_loggingOut; }

    // After "Log Out" in the confirmation dialog.
    Q_INVOKABLE void logout();

signals:
    void selectedPageChanged();
    void loggingOutChanged();

private:
    void onVpnError(const std::optional<QString> &previous, const std::optional<QString> &next);
    static QCoro::Task<> runLogout(QPointer<MainWindowViewModel> self);

    core::StateGraph &m_graph;
    Dependencies m_dependencies;
    bool m_loggingOut = false;
};

} // namespace shell
