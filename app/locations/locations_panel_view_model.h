#pragma once

#include "app/core/followed_container.h"
#include "app/locations/latency_prober.h"
#include "app/locations/location_list_model.h"
#include "app/locations/locations_panel_rules.h"
#include "app/locations/locations_panel_services.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace core {
class StateGraph;
}

namespace servers {
class HomeController;
}

namespace locations {

class FavouritesAndRecents;

// The locations panel: tabs, search, sort, expanded rows, favourites and recents, latency, and
// the pick, refresh and retry procedures. It watches HomeState and draws LocationListModel.
// Not final: QML registration derives from it.
class LocationsPanelViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY_MOVE(LocationsPanelViewModel)
    Q_PROPERTY(locations::LocationListModel *locations READ locations CONSTANT)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool sortByName READ sortByName WRITE setSortByName NOTIFY sortByNameChanged)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool probing READ isProbing NOTIFY probingChanged)
    Q_PROPERTY(Area listArea READ listArea NOTIFY viewChanged)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY viewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)
    Q_PROPERTY(bool errorUpdateRequired READ errorUpdateRequired NOTIFY viewChanged)
    Q_PROPERTY(bool fastestCardShown READ fastestCardShown NOTIFY tabIndexChanged)
    Q_PROPERTY(bool fastestSelected READ fastestSelected NOTIFY viewChanged)
    // Bound by the main window: whether its Home page is the one shown.
    Q_PROPERTY(bool pageActive READ pageActive WRITE setPageActive NOTIFY pageActiveChanged)
public:
    enum class Area { Placeholders, Error, DedicatedInfo, NoLocations, Rows };
    Q_ENUM(Area)

    using Services = LocationsPanelServices;
    using UrlLauncher = LocationsPanelServices::UrlLauncher;

    // For QML: the running application's graph and its LocationsPanelEnvironment.
    explicit LocationsPanelViewModel(QObject *parent = nullptr);
    LocationsPanelViewModel(core::StateGraph &graph, Services services, QObject *parent = nullptr);
    ~LocationsPanelViewModel() override;

    // Loads favourites and recents, asks for the catalogue after the first frame and starts the
    // periodic latency pass. QML starts it when the component is complete.
    void start();

    [[nodiscard]] LocationListModel *locations() { return &m_model; }
    [[nodiscard]] static QStringList tabTitles() { return panel::tabTitles(); }
    [[nodiscard]] int tabIndex() const { return static_cast<int>(m_tab); }
    void setTabIndex(int index);
    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] bool sortByName() const { return m_sortByName; }
    void setSortByName(bool sort);
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    [[nodiscard]] bool isProbing() const { return m_prober.isProbing(); }
    [[nodiscard]] Area listArea() const { return m_area; }
    [[nodiscard]] QString errorTitle() const { return m_errorView.title; }
    [[nodiscard]] QString errorMessage() const { return m_errorView.message; }
    [[nodiscard]] bool errorUpdateRequired() const { return m_errorView.updateRequired; }
    [[nodiscard]] bool fastestCardShown() const { return m_tab == panel::Tab::AllLocations; }
    [[nodiscard]] bool fastestSelected() const;
    [[nodiscard]] bool pageActive() const { return m_pageActive; }
    void setPageActive(bool active);

    [[nodiscard]] const panel::VisibleList &visible() const { return m_visible; }
    [[nodiscard]] const LatencyProber &prober() const { return m_prober; }
    [[nodiscard]] const FavouritesAndRecents &personalLists() const { return *m_personal; }

    // User actions, by row of the model.
    Q_INVOKABLE void toggleSort();
    Q_INVOKABLE void toggleExpanded(int row);
    Q_INVOKABLE void toggleFavourite(int row);
    // A tap on a row's header: a row of four or more nodes opens or closes, any other row
    // picks its first shown node.
    Q_INVOKABLE void activateRow(int row);
    // A row that does not expand: its first shown node.
    Q_INVOKABLE void pickRow(int row);
    // A node line of an expanded row, by its shown position.
    Q_INVOKABLE void pickNode(int row, int shownPosition);
    Q_INVOKABLE void pickFastest();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openContactPage();

    // The procedures behind the actions, for callers that wait for them.
    QCoro::Task<> pickLocation(qint64 locationId, int nodeIndex);
    QCoro::Task<> pickFastestLocation();
    QCoro::Task<> refreshLocations();
    QCoro::Task<> retryLoad();
    QCoro::Task<> probeVisibleList(bool force);
    // The contact page in an external application, else in the default mode.
    QCoro::Task<> launchContactPage();
    // Redraws now instead of at the next turn of the event loop.
    void redrawNow();

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void tabIndexChanged();
    void searchTextChanged();
    void sortByNameChanged();
    void refreshingChanged();
    void probingChanged();
    void viewChanged();
    void pageActiveChanged();

private:
    QCoro::Task<> connectToSelection();
    QCoro::Task<> fetchAfterFirstFrame();
    void onHomeStateChanged();
    // The catalogue container was discarded and a fresh one is in the graph.
    void onHomeReplaced();
    void onProbeTick();
    void scheduleRedraw();
    void setRefreshing(bool refreshing);
    [[nodiscard]] const servers::HomeState &homeState() const;
    [[nodiscard]] std::optional<vpn::VpnStatus> vpnStatus() const;
    [[nodiscard]] const panel::VisibleLocation *visibleAt(int row) const;

    core::StateGraph &m_graph;
    Services m_services;
    core::FollowedContainer<servers::HomeController> m_home;
    FavouritesAndRecents *m_personal;
    LatencyProber m_prober;
    LocationListModel m_model;
    QTimer m_probeTimer;
    bool m_redrawScheduled = false;
    bool m_started = false;

    panel::Tab m_tab = panel::Tab::AllLocations;
    QString m_searchText;
    bool m_sortByName = true;
    QSet<qint64> m_expanded;
    bool m_refreshing = false;
    bool m_pageActive = true;

    panel::VisibleList m_visible;
    Area m_area = Area::Placeholders;
    panel::ErrorView m_errorView;
};

} // namespace locations
