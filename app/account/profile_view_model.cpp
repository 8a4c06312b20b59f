#include "app/account/profile_view_model.h"

#include "app/account/devices_card_model.h"
#include "app/profile/profile_controller.h"
#include "app/profile/profile_display.h"
#include "app/core/app_context.h"
#include "app/core/detached_task.h"
#include "app/core/state_graph.h"

namespace account {

namespace {

core::StateGraph &appGraph()
{
    core::AppContext *context = core::AppContext::current();
    Q_ASSERT_X(context, "ProfileViewModel", "the profile page is built after start-up installed the app context");
    return context->graph();
}

} // namespace

ProfileViewModel::ProfileViewModel(QObject *parent) : ProfileViewModel(graphDependencies(appGraph()), parent) {}

ProfileViewModel::ProfileViewModel(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    m_dependencies.profileState().listen(this, [this](const ProfileState &, const ProfileState &) { emit changed(); });
}

ProfileViewModel::Dependencies ProfileViewModel::graphDependencies(core::StateGraph &graph)
{
    core::StateGraph *const app = &graph;
    return Dependencies{
        .profileState = [app]() -> const core::StateHolder<ProfileState> & {
            return profileProvider(*app).stateHolder();
        },
        .refreshUserData =
            [app] {
                core::startDetached(profileProvider(*app).refreshUserData(false),
                                     QStringLiteral("Profile refresh on the profile page"));
            },
        .loadDevices =
            [app] {
                core::startDetached(app->read<account::DevicesCardModel>().loadDevices(),
                                     QStringLiteral("Loading the account's devices"));
            },
    };
}

QString ProfileViewModel::name() const { return displayName(m_dependencies.profileState().value().userData); }

QString ProfileViewModel::email() const { return displayEmail(m_dependencies.profileState().value().userData); }

QString ProfileViewModel::memberId() const { return profile::memberId(m_dependencies.profileState().value().userData); }

QString ProfileViewModel::avatarLetter() const { return profile::avatarLetter(name()); }

void ProfileViewModel::screenShown()
{
    m_dependencies.refreshUserData();
    m_dependencies.loadDevices();
}

} // namespace account
