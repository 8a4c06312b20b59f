#include "app/account/profile_view_model.h"

#include "app/account/account_devices.h"
#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/profile/profile_controller.h"
#include "app/profile/profile_display.h"
#include "app/ui/qml_graph.h"

namespace account {

ProfileViewModel::ProfileViewModel(QObject *parent) : ProfileViewModel(graphDependencies(ui::QmlGraph::graph()), parent)
{
}

ProfileViewModel::ProfileViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    m_dependencies.profileState().listen(
        this, [this](const profile::ProfileState &, const profile::ProfileState &) { emit changed(); });
}

ProfileViewModel::Dependencies ProfileViewModel::graphDependencies(core::StateGraph &graph)
{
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
