// The simulator's HTTP server: device backend, provider player API, M3U export,
// stream files, artwork, movie-database API and the test control API, all on
// one loopback port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server_options.h"

namespace provsim {

class SimServer {
public:
    explicit SimServer(ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds and starts answering on a background thread. Returns an empty text on
    // success, otherwise why it could not start.
    std::string start();
    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:PORT"
    // Ends waits and hangs, stops listening and joins the server thread.
    void stop();
    // Blocks until the server thread ends.
    void wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace provsim
