// ClientCommands: signing in and out, and the account's devices.
#include "app/shell/client_commands.h"

#include "app/account/account_devices.h"
#include "app/account/auth_controller.h"
#include "app/account/session_service.h"
#include "app/account/sign_in_completion.h"
#include "app/core/state_graph.h"
#include "app/profile/device_records.h"
#include "app/shell/client_replies.h"
#include "app/ui/error_notice_text.h"
#include "app/ui/notice_service.h"

#include <QJsonArray>

namespace shell {

// Runs one of two sign-ins, reads the outcome from the controller's state and then completes the
// sign-in as the screen does. The arguments come by value because the coroutine's frame must keep
// them while it is suspended; the email is read again at the end.
QCoro::Task<control::Reply> ClientCommands::login(Self self, QJsonObject arguments)
{
    core::StateGraph *graph = &self->m_graph;
    account::AuthController &auth = account::authProvider(*graph);
    const QPointer<account::AuthController> guard(&auth);
    if (arguments.value(QStringLiteral("google")).toBool()) {
        co_await auth.signInWithGoogle();
    } else {
        co_await auth.login(arguments.value(QStringLiteral("email")).toString(),
                            arguments.value(QStringLiteral("password")).toString());
    }
    // Either object may have been destroyed during the await, so both are tested before the state
    // is read.
    if (!self || !guard) {
        co_return replies::clientGone();
    }
    const account::AuthState state = guard->state();
    // The awaited calls return no result; this flag tells whether the sign-in worked. A state
    // without an error text gets the general sentence.
    if (!state.isAuthenticated) {
        co_return replies::failure(state.error ? ui::cleanErrorText(*state.error)
                                               : QStringLiteral("The sign-in did not complete."));
    }
    // As after a sign-in on the screen: the catalogue for this account, then the main window.
    co_await account::completeSignIn(account::SignInCompletion::fromGraph(*graph), QPointer<QObject>(self.data()));
    if (!self) {
        co_return replies::clientGone();
    }
    // The account's own email is preferred. The typed one stands in when the state has none.
    const QString email = state.email.value_or(arguments.value(QStringLiteral("email")).toString());
    co_return replies::success(
        {{QStringLiteral("email"), email}, {QStringLiteral("message"), QStringLiteral("Signed in as %1.").arg(email)}});
}

QCoro::Task<control::Reply> ClientCommands::logout(Self self)
{
    core::StateGraph *graph = &self->m_graph;
    // A missing token and a destroyed ClientCommands need different replies, so self is tested
    // inside the failure branch too.
    if (!co_await replies::signedIn(graph)) {
        co_return self ? replies::failure(QStringLiteral("You are not signed in.")) : replies::clientGone();
    }
    if (!self) {
        co_return replies::clientGone();
    }
    const QPointer<account::SessionService> session(&graph->read<account::SessionService>());
    co_await session->logout();
    co_return self ? replies::successWith(QStringLiteral("message"), QStringLiteral("Signed out."))
                   : replies::clientGone();
}

// Loads the devices afresh and returns one row for each in display order. removeDevice() builds on
// this reply, so the row keys id, current and record are used inside the client as well as by the
// command line.
QCoro::Task<control::Reply> ClientCommands::listDevices(Self self)
{
    core::StateGraph *graph = &self->m_graph;
    if (!co_await replies::signedIn(graph)) {
        co_return self ? replies::notSignedIn() : replies::clientGone();
    }
    if (!self) {
        co_return replies::clientGone();
    }
    const QPointer<account::AccountDevices> devices(&graph->read<account::AccountDevices>());
    co_await devices->loadDevices();
    if (!self || !devices) {
        co_return replies::clientGone();
    }
    // loadDevices() reports a failure through error(), so it is checked before the list is used.
    if (devices->error()) {
        co_return replies::failure(ui::cleanErrorText(*devices->error()));
    }
    QJsonArray rows;
    const QJsonArray sorted = devices->sortedForDisplay();
    for (const QJsonValue &value : sorted) {
        const QJsonObject record = value.toObject();
        const std::optional<qint64> id = profile::deviceIdOf(record);
        // The id goes out as text, 42 as "42", because removeDevice() compares it with a text
        // argument. A record without an id gets an empty text.
        rows.append(QJsonObject{
            {QStringLiteral("id"), id ? QString::number(*id) : QString()},
            {QStringLiteral("name"),
             profile::firstNonEmptyField(record, {QStringLiteral("device_name"), QStringLiteral("name")}, QString())},
            {QStringLiteral("current"),
             profile::isCurrentDevice(record, devices->localFingerprint(), devices->localDeviceId())},
            {QStringLiteral("record"), record},
        });
    }
    co_return replies::successWith(QStringLiteral("devices"), rows);
}

// Finds the device in a fresh listing, refuses the current one, and then checks the list again to
// learn whether the removal worked.
QCoro::Task<control::Reply> ClientCommands::removeDevice(Self self, QJsonObject arguments)
{
    core::StateGraph *graph = &self->m_graph;
    // listDevices() also does the sign-in check and the loading, and its failure reply is passed
    // on unchanged.
    const control::Reply listed = co_await listDevices(self);
    if (!listed.ok || !self) {
        co_return listed;
    }
    const QString wanted = arguments.value(QStringLiteral("id")).toString();
    QJsonObject device;
    for (const QJsonValue &row : listed.result.value(QStringLiteral("devices")).toArray()) {
        if (row.toObject().value(QStringLiteral("id")).toString() == wanted) {
            device = row.toObject();
        }
    }
    // The object stays empty when no row matched the id.
    if (device.isEmpty()) {
        co_return replies::failure(
            QStringLiteral("The account has no device %1; zembrelvpn-cli devices lists them.").arg(wanted));
    }
    if (device.value(QStringLiteral("current")).toBool()) {
        co_return replies::failure(
            QStringLiteral("This is the current device; sign it out with: zembrelvpn-cli logout"));
    }
    // The card tells the person how the removal went in a notice; the command line gets the
    // same words.
    const QPointer<ui::NoticeService> notices(&graph->read<ui::NoticeService>());
    // The serial shows whether the removal raised a notice. If it was 7 before and is 8
    // afterwards, the new message is the answer; if it is still 7, the message on hand is an older
    // one and must not be quoted.
    const int noticesBefore = notices->noticeSerial();
    const QPointer<account::AccountDevices> devices(&graph->read<account::AccountDevices>());
    // The removal takes the device's full record, which the row carries for this purpose, and not
    // just its id.
    co_await devices->removeDevice(device.value(QStringLiteral("record")).toObject());
    if (!self || !devices || !notices) {
        co_return replies::clientGone();
    }
    // Success needs both signs: no error, and no device left with the wanted id. Records without
    // an id cannot match.
    const bool removed =
        !devices->error()
        && std::none_of(devices->devices().begin(), devices->devices().end(), [wanted](const QJsonValue &value) {
               const std::optional<qint64> id = profile::deviceIdOf(value.toObject());
               return id && QString::number(*id) == wanted;
           });
    const QString told = notices->noticeSerial() != noticesBefore ? notices->noticeMessage() : QString();
    if (!removed) {
        co_return replies::failure(told.isEmpty() ? QStringLiteral("The device was not signed out.") : told);
    }
    co_return replies::successWith(QStringLiteral("message"), told.isEmpty() ? QStringLiteral("Signed out.") : told);
}

} // namespace shell
