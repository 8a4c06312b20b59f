#pragma once

#include "app/core/state_holder.h"
#include "app/profile/profile_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace account {

// The "My Account" page: the greeting, e-mail and member ID from the profile state, redrawn
// whenever that state changes, and the first refresh of the user and of the devices card once
// the page is up.
// Not final: QML wraps creatable types in a class derived from them.
class ProfileViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(ProfileViewModel)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString memberId READ memberId NOTIFY changed)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
public:
    // What the page shows: a progress indicator while the profile container is built, the
    // failure when its build failed, else the profile.
    enum Status : int { Loading, Failed, Ready };
    Q_ENUM(Status)

    struct Dependencies {
        std::function<const core::StateHolder<profile::ProfileState> &()> profileState;
        // The non-forced refresh of the user, started without waiting.
        std::function<void()> refreshUserData;
        // The devices card's first load, started without waiting.
        std::function<void()> loadDevices;
        // Completes once the profile container is built, with why its build failed if it did.
        std::function<QCoro::Task<std::optional<QString>>()> whenBuilt;
    };

    explicit ProfileViewModel(QObject *parent = nullptr);
    explicit ProfileViewModel(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] QString name() const;
    [[nodiscard]] QString email() const;
    [[nodiscard]] QString memberId() const;
    [[nodiscard]] QString avatarLetter() const;

    [[nodiscard]] Status status() const { return m_status; }
    // "Error loading profile: " and the failure, while Failed.
    [[nodiscard]] QString errorText() const { return m_errorText; }

    // Called once the page has drawn its first frame.
    Q_INVOKABLE void screenShown();

signals:
    void changed();
    void statusChanged();

private:
    static QCoro::Task<> followBuild(QPointer<ProfileViewModel> self);

    Dependencies m_dependencies;
    Status m_status = Loading;
    QString m_errorText;
};

} // namespace account
