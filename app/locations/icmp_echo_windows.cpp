/*
 * Sends one ICMP echo through the Windows helper API and waits for its event object on the Qt
 * event loop. The request normally stays pending, the event ends the wait, and the reply buffer is
 * then parsed. Failing to open or send throws EchoError; a timeout or an unsuccessful reply status
 * gives an empty result. Windows writes to the buffer and event while the request runs, so the
 * order in which locals are destroyed matters.
 */
#include "app/locations/icmp_echo.h"

#include "engine/async.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWinEventNotifier>

#include <array>
#include <cstring>
#include <memory>
#include <string>

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

namespace locations::icmp {

namespace {

// An array rather than a string literal, so its size is exactly the 16 bytes sent, with no
// terminator.
constexpr std::array<char, 16> kPayload{'z', 'e', 'm', 'b', 'r', 'e', 'l', '-', 'l', 'a', 't', 'e', 'n', 'c', 'y', '!'};

[[noreturn]] void failWithLastError(const char *what)
{
    throw EchoError(std::string(what) + ": Windows error " + std::to_string(GetLastError()));
}

// Each handle starts at the value its API returns on failure, so the destructor closes only what
// was opened, even when set-up stops halfway.
struct IcmpHandles {
    HANDLE icmp = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;

    IcmpHandles() = default;
    IcmpHandles(const IcmpHandles &) = delete;
    IcmpHandles &operator=(const IcmpHandles &) = delete;
    ~IcmpHandles()
    {
        if (icmp != INVALID_HANDLE_VALUE) {
            // Cancels a request still pending; its completion then only sets the event.
            IcmpCloseHandle(icmp);
        }
        // Closed after the ICMP handle, because a cancelled request may still signal it.
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
};

QCoro::Task<bool> signalledWithin(QWinEventNotifier *notifier, std::chrono::milliseconds limit)
{
    engine::SharedCompletion<bool> signalled;
    QObject::connect(notifier, &QWinEventNotifier::activated, signalled.context(),
                     [signalled]() mutable { signalled.complete(true); });
    QTimer::singleShot(limit, signalled.context(), [signalled]() mutable { signalled.complete(false); });
    notifier->setEnabled(true);
    const bool done = co_await signalled.wait();
    notifier->setEnabled(false);
    co_return done;
}

} // namespace

QCoro::Task<std::optional<std::chrono::nanoseconds>> sendEcho(QHostAddress target, EchoOptions options)
{
    if (target.protocol() != QAbstractSocket::IPv4Protocol) {
        throw EchoError("not an IPv4 address: " + target.toString().toStdString());
    }
    // Declared before the handles so it outlives a request that closing them cancels.
    auto reply = std::make_unique<std::array<char, sizeof(ICMP_ECHO_REPLY) + kPayload.size() + 8>>();
    auto handles = std::make_unique<IcmpHandles>();
    handles->icmp = IcmpCreateFile();
    if (handles->icmp == INVALID_HANDLE_VALUE) {
        failWithLastError("IcmpCreateFile");
    }
    // Auto-reset and initially unsignalled.
    handles->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (handles->event == nullptr) {
        failWithLastError("CreateEvent");
    }

    IP_OPTION_INFORMATION ipOptions{};
    ipOptions.Ttl = static_cast<UCHAR>(options.timeToLive);
    const DWORD timeoutMs = static_cast<DWORD>(options.timeout.count());
    QElapsedTimer clock;
    clock.start();
    const DWORD immediate =
        IcmpSendEcho2(handles->icmp, handles->event, nullptr, nullptr, htonl(target.toIPv4Address()),
                      const_cast<char *>(kPayload.data()), static_cast<WORD>(kPayload.size()), &ipOptions,
                      reply->data(), static_cast<DWORD>(reply->size()), timeoutMs);
    // With an event given, zero plus ERROR_IO_PENDING means the request is under way; zero with
    // another error means it was not sent.
    if (immediate == 0 && GetLastError() != ERROR_IO_PENDING) {
        failWithLastError("IcmpSendEcho2");
    }

    // Declared after the handles, so it stops watching the event before the event is closed.
    QWinEventNotifier notifier(handles->event);
    notifier.setEnabled(false);
    // The API has the same time limit. If its own timeout signals the event first, parsing finds
    // no reply and the result is empty too.
    if (immediate == 0 && !co_await signalledWithin(&notifier, options.timeout)) {
        co_return std::nullopt;
    }
    // Read before parsing, so that work is not counted in the round trip.
    const auto elapsed = std::chrono::nanoseconds(clock.nsecsElapsed());
    if (IcmpParseReplies(reply->data(), static_cast<DWORD>(reply->size())) == 0) {
        co_return std::nullopt;
    }
    ICMP_ECHO_REPLY echo{};
    std::memcpy(&echo, reply->data(), sizeof echo);
    // A router's answer, such as an expired time-to-live, also fills the buffer but is no echo
    // from the target.
    if (echo.Status != IP_SUCCESS) {
        co_return std::nullopt;
    }
    co_return elapsed;
}

} // namespace locations::icmp
