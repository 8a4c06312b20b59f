/*
 * Feeds the account page from the shared profile state and tracks whether the profile container
 * has been built. The texts are computed from the state holder on each read, so a state change
 * only has to emit changed(). The status takes a separate path: the constructor starts
 * followBuild, which waits for the build and then sets Ready or Failed. Network refreshes don't
 * start until the page reports that it is shown.
 */
#include "app/account/profile_view_model.h"

#include "app/account/account_devices.h"
#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/profile/profile_controller.h"
#include "app/profile/profile_display.h"
#include "app/ui/qml_graph.h"

namespace account {

namespace {

QCoro::Task<std::optional<QString>> profileBuildOutcome(QPointer<profile::ProfileController> profile)
{
    if (!profile) {
        co_return std::nullopt;
    }
    co_await profile->whenBuilt();
    // The controller can be destroyed during the wait, so the pointer is tested again before its
    // failure is read. A vanished controller gives nullopt, the same value as a build without a
    // failure.
    co_return profile ? profile->buildFailure() : std::nullopt;
}

} // namespace

ProfileViewModel::ProfileViewModel(QObject *parent) : ProfileViewModel(graphDependencies(ui::QmlGraph::graph()), parent)
{
}

ProfileViewModel::ProfileViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    m_dependencies.profileState().listen(
        this, [this](const profile::ProfileState &, const profile::ProfileState &) { emit changed(); });
    core::startDetached(followBuild(QPointer<ProfileViewModel>(this)), QStringLiteral("Following the profile build"));
}

QCoro::Task<> ProfileViewModel::followBuild(QPointer<ProfileViewModel> self)
{
    // QCoro tasks start running at once, so this line still executes inside the constructor call
    // and self is valid. After the co_await that no longer holds, hence the check below.
    QCoro::Task<std::optional<QString>> built = self->m_dependencies.whenBuilt();
    const std::optional<QString> failure = co_await std::move(built);
    if (!self) {
        co_return;
    }
    // Status and error text share the statusChanged notification, so both are assigned before it
    // is emitted; otherwise QML could read a new status beside an old text.
    self->m_status = failure ? Failed : Ready;
    self->m_errorText = failure ? QStringLiteral("Error loading profile: ") + *failure : QString();
    emit self->statusChanged();
}

ProfileViewModel::Dependencies ProfileViewModel::graphDependencies(core::StateGraph &graph)
{
    // The closures keep this pointer and look the providers up at each call, so the graph has to
    // outlive the view model.
    core::StateGraph *const app = &graph;
    return Dependencies{
        .profileState = [app]() -> const core::StateHolder<profile::ProfileState> & {
            return profile::profileProvider(*app).stateHolder();
        },
        .refreshUserData =
            [app] {
                core::startDetached(profile::profileProvider(*app).refreshUserData(false),
                                    QStringLiteral("Profile refresh on the profile page"));
            },
        .loadDevices =
            [app] {
                core::startDetached(app->read<account::AccountDevices>().loadDevices(),
                                    QStringLiteral("Loading the account's devices"));
            },
        .whenBuilt = [app] { return profileBuildOutcome(&profile::profileProvider(*app)); },
    };
}

QString ProfileViewModel::name() const { return profile::displayName(m_dependencies.profileState().value().userData); }

QString ProfileViewModel::email() const
{
    return profile::displayEmail(m_dependencies.profileState().value().userData);
}

QString ProfileViewModel::memberId() const { return profile::memberId(m_dependencies.profileState().value().userData); }

QString ProfileViewModel::avatarLetter() const { return profile::avatarLetter(name()); }

void ProfileViewModel::screenShown()
{
    m_dependencies.refreshUserData();
    m_dependencies.loadDevices();
}

} // namespace account
