// zembrel-devbackend: the local Zembrel backend for the demo and for manual testing.
//
//   zembrel-devbackend [--port N] [--catalogue FILE] [--dedicated FILE] [--token TOKEN]
//                      [--real-peer FILE] [--chaos-seed N]
//
// Listens on 127.0.0.1 only, prints "zembrel-devbackend listening on http://127.0.0.1:N"
// and the demo access token, and runs until SIGINT or SIGTERM.
#include "devbackend/account_data.h"
#include "devbackend/server.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

// Printed to stdout for --help and to stderr after a wrong argument. It is kept in step with
// parseArguments() by hand: a new option needs a line here and a branch there.
constexpr const char *kUsage =
    "usage: zembrel-devbackend [--port N] [--catalogue FILE] [--dedicated FILE] [--token TOKEN] [--real-peer FILE]\n"
    "                          [--chaos-seed N]\n"
    "  --port N          listen on 127.0.0.1:N (default 0: a free port)\n"
    "  --catalogue FILE  answer GET /api/servers with FILE's content\n"
    "  --dedicated FILE  answer GET /api/dedicated/servers with FILE's content\n"
    "  --token TOKEN     accept TOKEN as a bearer token too (the demo token is always accepted)\n"
    "  --real-peer FILE  issue every WireGuard configuration for the real peer FILE describes (JSON:\n"
    "                    client_private_key, client_address, peer_public_key, endpoint, dns)\n"
    "  --chaos-seed N    misbehave on purpose: each request draws, from seed N, a normal answer, one\n"
    "                    35 s late, no answer, half a body, a malformed body, 500/502/503 or 429\n";

// An empty string means the option was not given. The seed is an optional instead, because 0 is a
// valid seed and must differ from "chaos off".
struct Options {
    int port = 0;
    std::string catalogue;
    std::string dedicated;
    std::vector<std::string> tokens;
    std::string realPeer;
    std::optional<std::uint64_t> chaosSeed;
};

// Exits with status 2, while main() returns 1 for a failed start. Since it never returns,
// parseArguments() can call it from a catch block without handling a way back.
[[noreturn]] void usageError(const std::string &message)
{
    std::cerr << "zembrel-devbackend: " << message << '\n' << kUsage;
    std::exit(2);
}

// Reads the arguments as name and value pairs. A repeated option replaces its earlier value,
// except --token, which collects them: "--token a --token b" accepts both.
Options parseArguments(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        // Every option but --help takes a value, so a last argument standing alone is rejected
        // before its name is looked at. That is why the message covers both the unknown and the
        // incomplete case.
        if (i + 1 >= argc) {
            usageError("unknown or incomplete argument: " + arg);
        }
        // Advances past the value, which is taken as it stands even if it looks like an option:
        // "--token --port" makes "--port" the token.
        const std::string value = argv[++i];
        if (arg == "--port") {
            try {
                std::size_t used = 0;
                options.port = std::stoi(value, &used);
                // stoi stops at the first character that is no digit: "80x" yields 80 with used 2
                // against a size of 3. The throw joins stoi's own exceptions, so all bad values
                // end in one message.
                if (used != value.size() || options.port < 0 || options.port > 65535) {
                    throw std::out_of_range(value);
                }
            } catch (const std::exception &) {
                usageError("--port needs a number from 0 to 65535, not " + value);
            }
        } else if (arg == "--catalogue") {
            options.catalogue = value;
        } else if (arg == "--dedicated") {
            options.dedicated = value;
        } else if (arg == "--token") {
            options.tokens.push_back(value);
        } else if (arg == "--real-peer") {
            options.realPeer = value;
        } else if (arg == "--chaos-seed") {
            try {
                std::size_t used = 0;
                options.chaosSeed = std::stoull(value, &used);
                // stoull accepts a minus sign and wraps, turning "-1" into 18446744073709551615,
                // hence the look at the first character. An empty value has already made stoull
                // throw, so front() has a character to read.
                if (used != value.size() || value.front() == '-') {
                    throw std::out_of_range(value);
                }
            } catch (const std::exception &) {
                usageError("--chaos-seed needs a whole number of 0 or more, not " + value);
            }
        } else {
            usageError("unknown argument: " + arg);
        }
    }
    return options;
}

void loadCatalogue(devbackend::Server &server, devbackend::CatalogueKind kind, const std::string &file)
{
    if (file.empty()) {
        return;
    }
    // Throws when the file cannot be read, which main() turns into exit status 1. The second read
    // below serves only the JSON check, whose failure is a warning because tests may want a
    // malformed body.
    server.loadCatalogueFile(kind, file);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!nlohmann::json::accept(content.str())) {
        std::cerr << "zembrel-devbackend: warning: " << file << " is not valid JSON; it is answered verbatim anyway\n";
    }
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseArguments(argc, argv);

    // Block the stop signals before any thread starts, so every serving thread inherits the
    // mask and the main thread alone receives them through sigwait().
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    devbackend::Server server;
    // The server is set up completely before start(), so the first request already meets the
    // tokens, catalogues, peer and chaos settings. An exception on the way, such as a port that is
    // taken, ends the program with status 1.
    try {
        server.useInteractivePasswordHashing();
        server.addAccessToken(std::string(devbackend::kDemoAccessToken));
        for (const std::string &token : options.tokens) {
            server.addAccessToken(token);
        }
        loadCatalogue(server, devbackend::CatalogueKind::Shared, options.catalogue);
        loadCatalogue(server, devbackend::CatalogueKind::Dedicated, options.dedicated);
        if (!options.realPeer.empty()) {
            std::ifstream in(options.realPeer, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            std::string error;
            std::optional<devbackend::RealPeer> peer = devbackend::parseRealPeer(content.str(), error);
            // A file that failed to open also gives an empty text that does not parse, so the
            // stream state decides which reason is printed. An empty but readable file gets the
            // parser's reason.
            if (!in || !peer) {
                std::cerr << "zembrel-devbackend: " << options.realPeer << ": " << (in ? error : "cannot read it")
                          << '\n';
                return 1;
            }
            server.setRealPeer(std::move(peer));
        }
        if (options.chaosSeed) {
            server.setChaos(devbackend::ChaosSettings{.seed = *options.chaosSeed});
        }
        server.start(options.port);
    } catch (const std::exception &e) {
        std::cerr << e.what() << '\n';
        return 1;
    }

    // The address is known only after start(): with --port 0 the system picks the port, and
    // baseUrl() reports the one that was bound.
    std::cout << "zembrel-devbackend listening on " << server.baseUrl() << '\n'
              << "demo access token: " << devbackend::kDemoAccessToken << '\n'
              << "demo account: " << devbackend::kDemoEmail << " / " << devbackend::kDemoPassword << '\n';
    if (options.chaosSeed) {
        std::cout << "chaos: on, seed " << *options.chaosSeed << '\n';
    }
    // Output to a pipe or file is buffered, and sigwait() may block for hours. Without the flush,
    // a script waiting for the address would not see it.
    std::cout << std::flush;

    int received = 0;
    // A signal that arrived during startup stayed pending because it was blocked, so it is picked
    // up here at once instead of being lost.
    sigwait(&stopSignals, &received);
    std::cout << "zembrel-devbackend: stopping (signal " << received << ")" << std::endl;
    // Wakes delayed answers and joins the listener thread. The destructor calls stop() again,
    // which then finds no running server and returns.
    server.stop();
    return 0;
}
