/*
 * Finds out on Windows whether a connection's other end belongs to this user. The connection's
 * endpoints are looked up in the system's TCP tables to get a process id, the id is opened as a
 * process, and the user SID in its token is compared with the one in this process's token. A
 * failure at any step yields an empty value that ends in "no".
 */
#include "app/account/connection_owner.h"

#include <QTcpSocket>

#include <memory>
#include <optional>
#include <vector>

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

namespace account {

namespace {

// unique_ptr skips its deleter for null, so a failed open can be wrapped directly and then tested.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Starts with size 0, so the first call normally fails and writes the needed size into `size`. The
// table can grow before the next call, hence up to four attempts. Any other error ends the loop,
// and an empty vector means "no table".
std::vector<BYTE> tcpTable(ULONG family)
{
    DWORD size = 0;
    std::vector<BYTE> buffer;
    for (int attempt = 0; attempt < 4; ++attempt) {
        buffer.resize(size);
        const DWORD result =
            GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (result == NO_ERROR) {
            return buffer;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
    }
    return {};
}

// The table keeps ports in network byte order in the low 16 bits: port 8000 is 0x1F40, reads as
// 0x401F on a little-endian machine, and ntohs turns it back.
quint16 tablePort(DWORD port) { return ntohs(static_cast<u_short>(port)); }

std::optional<DWORD> owningProcess(const TcpEndpoint &peer, const TcpEndpoint &self)
{
    const QHostAddress peerV4 = QHostAddress(peer.address.toIPv4Address());
    if (peer.address.protocol() == QAbstractSocket::IPv4Protocol || !peerV4.isNull()) {
        const std::vector<BYTE> buffer = tcpTable(AF_INET);
        if (!buffer.empty()) {
            const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
            for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                const MIB_TCPROW_OWNER_PID &row = table->table[i];
                if (QHostAddress(ntohl(row.dwLocalAddr)).isEqual(peer.address, QHostAddress::ConvertV4MappedToIPv4)
                    && tablePort(row.dwLocalPort) == peer.port && tablePort(row.dwRemotePort) == self.port) {
                    return row.dwOwningPid;
                }
            }
        }
    }
    const std::vector<BYTE> buffer = tcpTable(AF_INET6);
    if (!buffer.empty()) {
        const auto *table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID *>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID &row = table->table[i];
            if (QHostAddress(row.ucLocalAddr).isEqual(peer.address, QHostAddress::ConvertV4MappedToIPv4)
                && tablePort(row.dwLocalPort) == peer.port && tablePort(row.dwRemotePort) == self.port) {
                return row.dwOwningPid;
            }
        }
    }
    return std::nullopt;
}

// The result holds a TOKEN_USER whose Sid points into the same buffer, so the vector must outlive
// every use of that Sid and must not be copied in its place.
std::vector<BYTE> tokenUser(HANDLE process)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) {
        return {};
    }
    const Handle token(rawToken);
    DWORD size = 0;
    // Called without a buffer just to learn the size; its failure is expected, and a size still 0
    // is caught below.
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !GetTokenInformation(rawToken, TokenUser, user.data(), size, &size)) {
        return {};
    }
    return user;
}

} // namespace

bool peerRunsAsThisUser(const QTcpSocket &connection)
{
    const std::optional<DWORD> pid = owningProcess({connection.peerAddress(), connection.peerPort()},
                                                   {connection.localAddress(), connection.localPort()});
    if (!pid) {
        return false;
    }
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
    if (!process) {
        return false;
    }
    const std::vector<BYTE> peerUser = tokenUser(process.get());
    // GetCurrentProcess gives a pseudo handle that needs no closing, so it is not wrapped in
    // Handle.
    const std::vector<BYTE> ownUser = tokenUser(GetCurrentProcess());
    return !peerUser.empty() && !ownUser.empty()
           && EqualSid(reinterpret_cast<const TOKEN_USER *>(peerUser.data())->User.Sid,
                       reinterpret_cast<const TOKEN_USER *>(ownUser.data())->User.Sid);
}

} // namespace account
