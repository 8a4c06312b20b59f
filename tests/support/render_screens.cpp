// render_screens: draws the client's screens into PNG pictures, many screens in one process.
//
//   render_screens --out DIR [--only TEXT] [--log] < SCENES
//
// Each line of SCENES is one scene: a picture name, a route and options, separated by blanks
// ("#" starts a comment):
//
//   sign-in-compact   signIn   compact=true
//   main-connected    main     state=signed-in click=fastestLocationCard until=statusText:Connected
//
// Every scene is drawn in a fresh client (its own engine, window and state graph) against the
// local backend running in this process, in each theme, into DIR/<name>-<theme>.png. Options:
//   state=new|consented|signed-in   what the profile holds before the route is shown (default new)
//   page=N                          the main window's selected page (0 Home, 1 My Account, 2 Settings)
//   themes=light,dark               the themes to draw (default both)
//   settle=MS                       the rest before the picture (default 2300, the slowest entrance)
// then the steps, in the order given, after the route is shown:
//   click=NAME                      a click on the visible item of that objectName
//   type=NAME:TEXT                  a click on it, then TEXT typed (no blanks)
//   key=Return|Escape|Tab           one key press
//   until=NAME:TEXT                 waits (at most 10 s) until the item's text or accessible name is TEXT
//   sleep=MS                        waits MS milliseconds
// Any other NAME=VALUE is an argument of the route ("true"/"false" and whole numbers as such).
// Before the picture is taken the scene rests for the screens' entrance animations.
// A scene that fails (an item never appears) is reported and the others are still drawn.

#include "app/account/auth_controller.h"
#include "app/core/log_sink.h"
#include "app/core/state_graph.h"
#include "app/shell/selected_page.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"
#include "app/ui/navigator.h"
#include "devbackend/server.h"
#include "support/key_typing.h"
#include "support/running_app.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Long enough for the slowest entrance on a screen: the home page's map fades in over 2 s.
constexpr auto kSettleTime = 2300ms;
constexpr auto kStepLimit = 10s;
constexpr auto kStepPause = 400ms;

enum class ProfileState { New, Consented, SignedIn };

struct Step {
    QString kind;
    QString target;
    QString value;
};

struct Scene {
    QString name;
    QString route;
    QVariantMap arguments;
    ProfileState state = ProfileState::New;
    std::optional<int> page;
    std::chrono::milliseconds settle = kSettleTime;
    QList<ui::ThemeMode> themes{ui::ThemeMode::Light, ui::ThemeMode::Dark};
    QList<Step> steps;
};

void fail(const QString &message) { std::fprintf(stderr, "render_screens: %s\n", qPrintable(message)); }

QVariant argumentValue(const QString &text)
{
    if (text == QLatin1String("true") || text == QLatin1String("false")) {
        return text == QLatin1String("true");
    }
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    return isNumber ? QVariant(number) : QVariant(text);
}

std::optional<Scene> parseScene(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2) {
        fail(QStringLiteral("a scene needs a name and a route: ") + line);
        return std::nullopt;
    }
    Scene scene;
    scene.name = words[0];
    scene.route = words[1];
    for (const QString &word : words.mid(2)) {
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            fail(QStringLiteral("not NAME=VALUE: ") + word);
            return std::nullopt;
        }
        const QString key = word.left(equals);
        const QString value = word.mid(equals + 1);
        if (key == QLatin1String("state")) {
            if (value == QLatin1String("new")) {
                scene.state = ProfileState::New;
            } else if (value == QLatin1String("consented")) {
                scene.state = ProfileState::Consented;
            } else if (value == QLatin1String("signed-in")) {
                scene.state = ProfileState::SignedIn;
            } else {
                fail(QStringLiteral("unknown state: ") + value);
                return std::nullopt;
            }
        } else if (key == QLatin1String("settle")) {
            scene.settle = std::chrono::milliseconds(value.toInt());
        } else if (key == QLatin1String("page")) {
            scene.page = value.toInt();
        } else if (key == QLatin1String("themes")) {
            scene.themes.clear();
            for (const QString &theme : value.split(QLatin1Char(','))) {
                scene.themes.append(theme == QLatin1String("dark") ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
            }
        } else if (key == QLatin1String("click") || key == QLatin1String("type") || key == QLatin1String("key")
                   || key == QLatin1String("until") || key == QLatin1String("sleep")) {
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            const bool hasValue = (key == QLatin1String("type") || key == QLatin1String("until"));
            if (hasValue && colon <= 0) {
                fail(QStringLiteral("not NAME:TEXT: ") + word);
                return std::nullopt;
            }
            scene.steps.append(hasValue ? Step{key, value.left(colon), value.mid(colon + 1)} : Step{key, value, {}});
        } else {
            scene.arguments.insert(key, argumentValue(value));
        }
    }
    return scene;
}

QString themeName(ui::ThemeMode theme) { return theme == ui::ThemeMode::Dark ? "dark" : "light"; }

// The profile as the scene wants it: consent recorded or not, the demo user signed in (through
// the client's own sign-in, which stores both of the account's tokens) or not.
QCoro::Task<> prepareProfile(core::StateGraph *graph, ProfileState state)
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_await preferences->setBool(QLatin1String(storage::keys::kUserConsent), state != ProfileState::New);
    co_await storage::SecureStorageService(*graph).deleteTokens();
    if (state == ProfileState::SignedIn) {
        co_await graph->read<account::AuthController>().login(QStringLiteral("demo@zembrelvpn.test"),
                                                              QStringLiteral("zembrel-demo-2026"));
    }
}

QString shownText(QQuickItem *item)
{
    const QString text = item->property("text").toString();
    if (!text.isEmpty()) {
        return text;
    }
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

bool runStep(uitest::RunningApp &app, const Step &step)
{
    if (step.kind == QLatin1String("sleep")) {
        QTest::qWait(step.target.toInt());
        return true;
    }
    if (step.kind == QLatin1String("key")) {
        const Qt::Key key = step.target == QLatin1String("Escape") ? Qt::Key_Escape
                            : step.target == QLatin1String("Tab")  ? Qt::Key_Tab
                                                                   : Qt::Key_Return;
        QTest::keyClick(&app.window(), key);
        QTest::qWait(int(kStepPause.count()));
        return true;
    }
    if (!QTest::qWaitFor([&] { return app.find(step.target) != nullptr; }, int(kStepLimit.count() * 1000))) {
        fail(QStringLiteral("no visible item \"%1\"").arg(step.target));
        return false;
    }
    QQuickItem *item = app.find(step.target);
    if (step.kind == QLatin1String("until")) {
        if (!QTest::qWaitFor([&] { return app.find(step.target) && shownText(app.find(step.target)) == step.value; },
                             int(kStepLimit.count() * 1000))) {
            fail(QStringLiteral("\"%1\" shows \"%2\", not \"%3\"")
                     .arg(step.target, shownText(app.find(step.target)), step.value));
            return false;
        }
        return true;
    }
    app.click(item);
    if (step.kind == QLatin1String("type")) {
        uitest::typeText(&app.window(), step.value);
    }
    QTest::qWait(int(kStepPause.count()));
    return true;
}

bool render(const Scene &scene, ui::ThemeMode theme, const QString &profileDir, const QUrl &backendUrl, const QDir &out)
{
    uitest::RunningApp app({.profileDir = profileDir, .backendUrl = backendUrl, .theme = theme});
    if (!app.start()) {
        return false;
    }
    testsupport::await(prepareProfile(&app.graph(), scene.state));
    if (scene.page) {
        app.graph().read<shell::SelectedPage>().select(static_cast<shell::MainPage>(*scene.page));
    }
    if (scene.route != QLatin1String("splash")) {
        app.graph().read<ui::Navigator>().replaceAll(scene.route, scene.arguments);
    }
    QTest::qWait(int(kStepPause.count()));
    for (const Step &step : scene.steps) {
        if (!runStep(app, step)) {
            return false;
        }
    }
    // The pointer rests outside the window, so nothing is drawn hovered.
    QCursor::setPos(app.window().screen()->geometry().bottomRight());
    QTest::qWait(int(scene.settle.count()));
    const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(scene.name, themeName(theme)));
    if (!app.window().grabWindow().save(file)) {
        fail(QStringLiteral("could not write ") + file);
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("out"), QStringLiteral("The folder for the pictures."), QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("only"), QStringLiteral("Only scenes whose name contains TEXT."), QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("log"), QStringLiteral("The client's diagnostic lines on standard error.")});
    parser.addHelpOption();
    parser.process(application);
    if (!parser.isSet(QStringLiteral("out"))) {
        fail(QStringLiteral("--out DIR is required"));
        return 2;
    }
    const QDir out(parser.value(QStringLiteral("out")));
    if (!QDir().mkpath(out.path())) {
        fail(QStringLiteral("cannot create ") + out.path());
        return 2;
    }

    QList<Scene> scenes;
    QTextStream input(stdin);
    while (!input.atEnd()) {
        const QString line = input.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const std::optional<Scene> scene = parseScene(line);
        if (!scene) {
            return 2;
        }
        if (scene->name.contains(parser.value(QStringLiteral("only")))) {
            scenes.append(*scene);
        }
    }

    setLogSink(parser.isSet(QStringLiteral("log")) ? stderrLogSink() : discardingLogSink());
    QAccessible::setActive(true);
    QTemporaryDir profile;
    devbackend::Server backend;
    backend.start(0);
    const QUrl backendUrl(QString::fromStdString(backend.baseUrl()));

    int failures = 0;
    for (const Scene &scene : scenes) {
        for (const ui::ThemeMode theme : scene.themes) {
            if (!render(scene, theme, profile.path(), backendUrl, out)) {
                fail(QStringLiteral("scene %1 (%2) failed").arg(scene.name, themeName(theme)));
                ++failures;
            }
        }
    }
    backend.stop();
    return failures == 0 ? 0 : 1;
}
