// ip_echo_server ADDRESS PORT: a public-IP echo for the tunnel tests. Answers GET /ip with the
// caller's address as plain text, like the backend's echo, but bound to any address the test
// chooses (the peer's tunnel-side address inside the test's own namespace). Runs until killed.
#include <httplib.h>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: ip_echo_server ADDRESS PORT\n";
        return 2;
    }
    httplib::Server server;
    server.Get("/ip", [](const httplib::Request &request, httplib::Response &response) {
        response.set_content(request.remote_addr, "text/plain");
    });
    if (!server.listen(argv[1], std::atoi(argv[2]))) {
        std::cerr << "ip_echo_server: cannot listen on " << argv[1] << ':' << argv[2] << '\n';
        return 1;
    }
    return 0;
}
