// What the simulator is started with: its address, the catalogue's size, the account
// and the playlists new devices get. The server and the state its surfaces share both
// read it; it depends on neither.
#pragma once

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

}  // namespace provsim
