#pragma once

#include "app/core/followed_container.h"
#include "app/vpn/home_screen_rules.h"
#include "app/vpn/home_screen_services.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace servers {
class HomeController;
}

namespace vpn {

// The connection page: protection badge, IP line, power button, status, location pill, and the
// connect decision behind the power button and auto-connect.
// Not final: QML registration derives from it.
class HomeViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY_MOVE(HomeViewModel)
    Q_PROPERTY(bool isProtected READ isProtected NOTIFY viewChanged)
    Q_PROPERTY(bool isBlocked READ isBlocked NOTIFY viewChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY viewChanged)
    Q_PROPERTY(bool ipShown READ ipShown NOTIFY viewChanged)
    Q_PROPERTY(QString ipText READ ipText NOTIFY viewChanged)
    Q_PROPERTY(Power power READ power NOTIFY viewChanged)
    Q_PROPERTY(QString powerName READ powerName NOTIFY viewChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY viewChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(int connectingDots READ connectingDots NOTIFY connectingDotsChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY viewChanged)
    Q_PROPERTY(bool tapHint READ tapHint NOTIFY viewChanged)
    Q_PROPERTY(Pill pillKind READ pillKind NOTIFY viewChanged)
    Q_PROPERTY(QString pillText READ pillText NOTIFY viewChanged)
    Q_PROPERTY(QString pillFlagSource READ pillFlagSource NOTIFY viewChanged)
    Q_PROPERTY(QString pillName READ pillName NOTIFY viewChanged)
    Q_PROPERTY(QString announcement READ announcement NOTIFY announcementChanged)
    Q_PROPERTY(bool signInOffered READ signInOffered NOTIFY viewChanged)
    Q_PROPERTY(QString signInText READ signInText NOTIFY viewChanged)
    Q_PROPERTY(QString signInQuestion READ signInQuestion CONSTANT)
    // Bound by the page to its window's width, which decides the compact sizes.
    Q_PROPERTY(int windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY compactChanged)
public:
    enum class Power { Idle, Connecting, Connected, Disconnecting };
    Q_ENUM(Power)
    enum class Pill { Loading, Error, Fastest, Location, NoLocation };
    Q_ENUM(Pill)

    explicit HomeViewModel(QObject *parent = nullptr);
    HomeViewModel(core::StateGraph &graph, HomeScreenServices services, QObject *parent = nullptr);
    ~HomeViewModel() override;

    // First appearance: status synchronisation, then the auto-connect decision after its wait.
    void start();

    [[nodiscard]] bool isProtected() const;
    // The kill switch blocks all traffic and no tunnel is up or coming up: not connected, and
    // the power button lifts the block.
    [[nodiscard]] bool isBlocked() const;
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] bool ipShown() const;
    [[nodiscard]] QString ipText() const;
    [[nodiscard]] Power power() const;
    [[nodiscard]] QString powerName() const;
    [[nodiscard]] QString statusText() const;
    // The status word with the connecting dots while connecting.
    [[nodiscard]] QString statusLine() const;
    [[nodiscard]] int connectingDots() const { return m_dots; }
    [[nodiscard]] QString detailText() const;
    [[nodiscard]] bool tapHint() const;
    [[nodiscard]] Pill pillKind() const;
    [[nodiscard]] QString pillText() const;
    [[nodiscard]] QString pillFlagSource() const;
    // What a screen reader hears for the pill: its text, or that the locations are loading.
    [[nodiscard]] QString pillName() const;
    // "Sign in to this network" is offered while the kill switch blocks and no window is open.
    [[nodiscard]] bool signInOffered() const;
    // While the block is lifted for a sign-in: until when; "" otherwise.
    [[nodiscard]] QString signInText() const;
    // What the confirmation asks before the block is lifted.
    [[nodiscard]] static QString signInQuestion();
    // The last change of the connection told to screen readers; "" until there is one.
    [[nodiscard]] QString announcement() const { return m_announcement; }
    [[nodiscard]] int windowWidth() const { return m_windowWidth; }
    void setWindowWidth(int width);
    [[nodiscard]] bool compact() const { return home::isCompactWindow(m_windowWidth); }
    [[nodiscard]] bool autoConnectDecided() const { return m_autoConnectDecided; }

    // The power button was released; ignored while disconnecting.
    Q_INVOKABLE void press();
    // The user confirmed "Sign in to this network"; ignored unless it is offered.
    Q_INVOKABLE void openForSignIn();

    // Connects or disconnects by the current state; shows why it cannot.
    QCoro::Task<> handleConnect();
    // The auto-connect decision; `initial` runs its first wait.
    QCoro::Task<> decideAutoConnect(bool initial);

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void viewChanged();
    void connectingDotsChanged();
    void statusLineChanged();
    void announcementChanged();
    void windowWidthChanged();
    void compactChanged();

private:
    void onProfileReadyChanged();
    void refresh();
    [[nodiscard]] std::optional<ConnectionSnapshot> snapshot() const;
    [[nodiscard]] bool hasInternet() const;
    [[nodiscard]] const servers::HomeState &homeState() const;

    HomeScreenServices m_services;
    core::FollowedContainer<servers::HomeController> m_home;
    QTimer m_dotsTimer;
    int m_dots = 0;
    std::optional<ConnectionSnapshot> m_lastSnapshot;
    QString m_announcement;
    int m_windowWidth = 0;
    bool m_autoConnectDecided = false;
    bool m_started = false;
};

} // namespace vpn
