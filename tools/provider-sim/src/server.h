// The simulator's HTTP server: device backend, provider player API, M3U export,
// stream files, artwork, movie-database API and the test control API, all on
// one loopback port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalog.h"
#include "devices.h"
#include "envelope.h"

namespace provsim {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    std::string mediaDir;
    CatalogConfig catalog;
    std::string username = "demo";
    std::string password = "demo";
    std::string tmdbKey = "sim-tmdb-key";
    std::string alphabet = std::string(Envelope::kDefaultAlphabet);
    std::string apiBase = "/api/";
    int threads = 48;
    // Playlists a new device starts with. "{base}", "{user}" and "{pass}" in a URL
    // are replaced by this server's address and the account once the port is known.
    std::vector<PlaylistSpec> playlists = defaultPlaylists();
    bool parentSynced = false;           // new devices start with their PIN synced
    std::string expDate = "1924992000";  // account expiry (2031-01-01); empty: null
    std::string accountStatus = "Active";
    // The XMLTV guide's size: channels and past days; -1 follows the catalogue's
    // channel count and epg days. Larger guides serve benchmarks.
    int guideChannels = -1;
    int guideDays = -1;

    static std::vector<PlaylistSpec> defaultPlaylists();
};

// Whether a host name or address is on the loopback interface.
bool isLoopbackHost(const std::string& host);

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
