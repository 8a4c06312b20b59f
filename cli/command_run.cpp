/*
 * Carries a parsed command from its arguments to an exit status. Completion and version are
 * answered on their own paths; the others become a request, go over a link to the client, which
 * may be started first, and come back as a reply printed as text or JSON. Answers go to standard
 * output and errors to standard error, so a script can read the output alone.
 */
#include "cli/command_run.h"

#include "cli/answer_text.h"
#include "cli/client_link.h"
#include "cli/completions.h"
#include "cli/terminal_input.h"
#include "control/profile_socket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace cli {

namespace {

using namespace std::chrono_literals;
namespace commands = control::commands;

// How long a running client may take to accept the connection.
constexpr auto kConnectWait = 2s;
// How long a started client may take until its socket answers.
constexpr auto kClientStartWait = 30s;
// Longer than the client's own connect time-out, so a --wait always hears how it ended.
constexpr auto kAnswerWait = 150s;
// A sign-in in the browser waits for the person.
constexpr auto kBrowserSignInWait = 600s;

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    // The text is passed as an argument, not as the format, so a percent sign in it prints as it
    // is. A line break is added only when the text does not end with one.
    std::fprintf(stream, "%s%s", bytes.constData(), bytes.endsWith('\n') ? "" : "\n");
}

QString socketAddress(const Invocation &invocation)
{
    return invocation.socketAddress.isEmpty() ? control::socketAddressFor({}) : invocation.socketAddress;
}

bool hasDisplay()
{
#ifdef _WIN32
    return true;
#else
    // Either variable is enough, since the client may run on X11 or on Wayland.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

// The client installed beside this program, else the one on the search path.
QString clientProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/zembrelvpn");
    // A bare name lets QProcess look the program up on the search path.
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("zembrelvpn");
}

// Starts the installed client the way the login entry does: its window stays hidden while
// auto-connect brings the connection up, and comes up when the person is needed.
bool startClient(ClientLink &link)
{
    // Detached, so the client lives on after this program exits.
    if (!QProcess::startDetached(clientProgram(), {QStringLiteral("--start-in-tray")})) {
        return false;
    }
    // The deadline is checked between tries, so a last try begun just before it can run about 2 s
    // over.
    const QDeadlineTimer deadline(kClientStartWait);
    while (!deadline.hasExpired()) {
        // The same link is tried again each round, so on success it is already connected and ready
        // for ask.
        if (link.open(kConnectWait)) {
            return true;
        }
        // A connection to a socket nobody listens on fails at once; without the pause this loop
        // would spin.
        QThread::msleep(200);
    }
    return false;
}

// Reaches the client for the command; prints why not and returns false when it cannot.
bool reachClient(const Invocation &invocation, ClientLink &link)
{
    if (link.open(kConnectWait)) {
        return true;
    }
    // The checks run from the command's own need to the display, and a client is started only
    // after all of them pass.
    if (invocation.command->need != ClientNeed::StartsOne) {
        print(stderr, QStringLiteral("Zembrel VPN is not running."));
        return false;
    }
    // startClient hands no address on, so the client it starts could not be expected to answer at
    // the one given here.
    if (!invocation.socketAddress.isEmpty()) {
        print(stderr, QStringLiteral("No Zembrel VPN client answers at %1.").arg(invocation.socketAddress));
        return false;
    }
    if (!hasDisplay()) {
        print(stderr, QStringLiteral("Zembrel VPN is not running, and there is no display to start it on."));
        return false;
    }
    if (!startClient(link)) {
        print(stderr, QStringLiteral("Zembrel VPN could not be started."));
        return false;
    }
    return true;
}

// The request for the command; none, after saying why, when the person's input is missing.
std::optional<control::Request> requestFor(const Invocation &invocation)
{
    const QString &name = invocation.command->name;
    const QStringList &arguments = invocation.arguments;
    // One request goes over a link at a time, so a fixed id is enough to match its reply.
    control::Request request{.id = 1, .command = name, .arguments = {}};
    for (auto it = invocation.given.cbegin(); it != invocation.given.cend(); ++it) {
        // An option without a value is a switch and is sent as true: --fastest becomes "fastest":
        // true, while --search ger becomes "search": "ger".
        request.arguments.insert(it.key(), it.value().isEmpty() ? QJsonValue(true) : QJsonValue(it.value()));
    }
    if (name == QLatin1String(commands::kConnect) && !arguments.isEmpty()) {
        // Added to the options already copied, so --wait still reaches the client together with
        // the location.
        request.arguments.insert(QStringLiteral("location"), arguments.constFirst());
    } else if (name == QLatin1String(commands::kKillSwitch) || name == QLatin1String(commands::kAutoConnect)) {
        // Replaces the copied options. constFirst needs an argument to be there, which the command
        // table marks as required.
        request.arguments = {{QStringLiteral("on"), arguments.constFirst() == QLatin1String("on")}};
    } else if (name == QLatin1String(commands::kDevices) && !arguments.isEmpty()) {
        // The table lists both arguments as optional, because plain "devices" is valid, so the
        // missing ID has to be caught here.
        if (arguments.size() < 2) {
            print(stderr, QStringLiteral("zembrelvpn-cli: devices remove needs the device's ID."));
            return std::nullopt;
        }
        // Removal is a command of its own for the client: "devices remove d1" is sent as
        // kRemoveDevice with "id": "d1".
        request.command = QLatin1String(commands::kRemoveDevice);
        request.arguments = {{QStringLiteral("id"), arguments.at(1)}};
    } else if (name == QLatin1String(commands::kLogin) && !invocation.isSet(QStringLiteral("google"))) {
        // The e-mail is asked for before the password, and only when it was not given as an
        // argument.
        const std::optional<QString> email =
            arguments.isEmpty() ? askLine(QStringLiteral("E-mail: ")) : arguments.constFirst();
        const std::optional<QString> password = invocation.isSet(QStringLiteral("password-stdin"))
                                                    ? readInputLine()
                                                    : readSecretLine(QStringLiteral("Password: "));
        if (!email || email->isEmpty() || !password) {
            print(stderr, QStringLiteral("zembrelvpn-cli: login needs the e-mail and the password; without a terminal, "
                                         "give the e-mail and use --password-stdin."));
            return std::nullopt;
        }
        // Replaces the copied options, so password-stdin, which matters only on this side, is not
        // sent.
        request.arguments = {{QStringLiteral("email"), *email}, {QStringLiteral("password"), *password}};
    }
    return request;
}

QString answerText(const control::Request &request, const QJsonObject &result)
{
    // This is the command as sent, not as typed: a device removal arrives as kRemoveDevice, so it
    // passes the device list below and prints its message.
    const QString &name = request.command;
    if (name == QLatin1String(commands::kLocations)) {
        return locationsText(result);
    }
    if (name == QLatin1String(commands::kDevices)) {
        return devicesText(result);
    }
    if (name == QLatin1String(commands::kKillSwitch) || name == QLatin1String(commands::kAutoConnect)) {
        return QStringLiteral("%1 is %2.")
            .arg(name == QLatin1String(commands::kKillSwitch) ? QStringLiteral("The kill switch")
                                                              : QStringLiteral("Auto-connect"),
                 result.value(QStringLiteral("on")).toBool() ? QStringLiteral("on") : QStringLiteral("off"));
    }
    // A message from the client comes before the status, which is the fallback for the remaining
    // commands.
    if (result.contains(QStringLiteral("message"))) {
        return result.value(QStringLiteral("message")).toString();
    }
    return statusText(result);
}

int version(const Invocation &invocation)
{
    print(stdout, versionLine());
    ClientLink link(socketAddress(invocation));
    // Having no client is not a failure here: this program's own version is already printed, so
    // the status stays 0.
    if (!link.open(kConnectWait)) {
        return kExitOk;
    }
    const std::optional<control::Reply> reply =
        link.ask({.id = 1, .command = QLatin1String(commands::kVersion), .arguments = {}}, kConnectWait);
    if (reply && reply->ok) {
        print(stdout, QStringLiteral("client %1").arg(reply->result.value(QStringLiteral("version")).toString()));
    }
    return kExitOk;
}

} // namespace

int run(const Invocation &invocation)
{
    const QString &name = invocation.command->name;
    // Handled before a request is built, since neither this nor version depends on a client being
    // reached.
    if (name == QLatin1String("completion")) {
        print(stdout, completionScript(invocation.arguments.constFirst()));
        return kExitOk;
    }
    if (name == QLatin1String(commands::kVersion)) {
        return version(invocation);
    }
    // Built before the client is reached, so missing input ends with the usage status and does not
    // start a client for nothing.
    const std::optional<control::Request> request = requestFor(invocation);
    if (!request) {
        return kExitUsage;
    }
    ClientLink link(socketAddress(invocation));
    if (!reachClient(invocation, link)) {
        return kExitNoClient;
    }
    const bool google = invocation.isSet(QStringLiteral("google"));
    // Signing in through the browser gets 600 s instead of 150 s, as the reply comes only after
    // the person has finished there.
    const std::optional<control::Reply> reply = link.ask(*request, google ? kBrowserSignInWait : kAnswerWait);
    // A broken connection and a passed time limit both end up here; the link does not tell them
    // apart.
    if (!reply) {
        print(stderr, QStringLiteral("Zembrel VPN did not answer."));
        return kExitFailed;
    }
    if (!reply->ok) {
        print(stderr, reply->error);
        return kExitFailed;
    }
    if (invocation.isSet(QStringLiteral("json"))) {
        // Compact output has no line breaks of its own, so the object stays on one line for
        // scripts.
        print(stdout, QString::fromUtf8(QJsonDocument(reply->result).toJson(QJsonDocument::Compact)));
    } else {
        print(stdout, answerText(*request, reply->result));
    }
    return kExitOk;
}

} // namespace cli
