#pragma once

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
    Q_PROPERTY(int selectedPage READ selectedPage WRITE selectPage NOTIFY selectedPageChanged)
    Q_PROPERTY(QString footerText READ footerText CONSTANT)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY loggingOutChanged)
public:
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

    // 0 Home, 1 My Account, 2 Settings.
    [[nodiscard]] int selectedPage() const;
    void selectPage(int page);
    [[nodiscard]] QString footerText() const;
    [[nodiscard]] bool loggingOut() const { return m_loggingOut; }

    // After "Log Out" in the confirmation dialog.
    Q_INVOKABLE void logout();

    // The page file of that name in the module, or an empty URL when this build has none.
    [[nodiscard]] Q_INVOKABLE static QUrl pageUrl(const QString &fileName);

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
