#pragma once

#include "app/startup/splash_steps.h"
#include "app/startup/splash_timings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace core {
class StateGraph;
}

namespace startup {

// The splash screen's algorithm: the start-up sequence from the version check to the one
// screen that replaces the splash, the progress values along it, and the status line that
// follows the splash state. The sequence starts when the screen is complete and stops at the
// next step once the screen (and with it this view-model) is gone.
// Not final: QML wraps creatable types in a class derived from them.
class SplashViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY_MOVE(SplashViewModel)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY statusChanged)
public:
    // The running app's graph and steps, for QML.
    explicit SplashViewModel(QObject *parent = nullptr);
    SplashViewModel(core::StateGraph &graph, SplashSteps steps, SplashTimings timings, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override { start(); }

    // Subscribes to connectivity changes, then runs the sequence; only the first call counts.
    void start();

    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool statusIsError() const;

signals:
    void progressChanged();
    void statusChanged();

private:
    static QCoro::Task<> run(QPointer<SplashViewModel> self);
    void setProgress(double progress);

    core::StateGraph &m_graph;
    SplashSteps m_steps;
    SplashTimings m_timings;
    double m_progress = 0;
    bool m_started = false;
};

// The update screen's arguments for a version-check decision.
[[nodiscard]] QVariantMap updateScreenArguments(const QVariantMap &decision, const QString &appVersion);

} // namespace startup
