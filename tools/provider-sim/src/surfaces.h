// The simulator's API surfaces. Each answers the paths it owns and leaves every
// other path to the next one; the server core asks them in a fixed order.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reply.h"
#include "live_hls.h"
#include "sim_state.h"
#include "ts_loop.h"

namespace provsim {

// A request as the surfaces see it: the HTTP request and its path split at "/".
struct RouteRequest {
    const httplib::Request& http;
    const std::vector<std::string>& seg;
    Note& note;
};

// Device backend: authentication, playlists and the parental PIN, every request
// and the authentication reply wrapped in the envelope.
class BackendApi {
public:
    explicit BackendApi(SimState& s) : s_(s) {}
    // The backend call a path names ("authenticate", "playlists", …), if any.
    std::optional<std::string> callOf(const std::string& path) const;
    Reply handle(const std::string& call, const httplib::Request& req, Note& note);

private:
    SimState& s_;
};

// The provider panel: player API, M3U export and XMLTV guide.
class XtreamApi {
public:
    explicit XtreamApi(SimState& s) : s_(s) {}
    std::optional<Reply> route(const RouteRequest& r);

private:
    Reply playerApi(const httplib::Request& req);
    Reply m3u(const std::string& user, const std::string& pass, std::string type, std::string output);
    Reply guide(const std::string& user, const std::string& pass, bool gzip);
    int categoryFilter(const httplib::Request& req, Section s) const;

    SimState& s_;
};

// Live, movie, episode and catch-up streams, the HLS files, the media folder and
// the generated pictures. Live channels are endless: the clip sent over and over
// at its own pace; catch-up serves the finite clip like a file.
class MediaRoutes {
public:
    explicit MediaRoutes(SimState& s) : s_(s) {}
    std::optional<Reply> route(const RouteRequest& r);
    // A generated picture of a kind ("poster", "logo", …) for a key.
    Reply image(const std::string& kind, const std::string& key);

private:
    Reply liveStream(int64_t id, const std::string& ext);
    Reply vodStream(bool movie, int64_t id);
    Reply timeshift(int64_t id, const std::string& ext);
    Reply hlsPlaylist();
    Reply liveHlsPlaylist();
    Reply liveHlsSegment(const std::string& file);
    // The clip prepared for looping, made once; null without a clip.
    std::shared_ptr<const TsLoop> liveLoop();
    // The HLS stream prepared as a live channel, made once; null without one.
    std::shared_ptr<const LiveHls> liveHls();

    SimState& s_;
    const std::chrono::steady_clock::time_point liveEpoch_ = std::chrono::steady_clock::now();
    std::mutex loopMutex_;
    std::shared_ptr<const TsLoop> loop_;
    std::shared_ptr<const LiveHls> liveHls_;
    std::mutex imageMutex_;
    std::map<std::string, Body> images_;
};

// The movie database: credits, filmographies and portraits.
class MovieDatabase {
public:
    MovieDatabase(SimState& s, MediaRoutes& media) : s_(s), media_(media) {}
    std::optional<Reply> route(const RouteRequest& r);

private:
    SimState& s_;
    MediaRoutes& media_;
};

// The test control API under /_sim: faults, the request log, reset, devices and
// the simulator's description of itself. Never faulted or logged.
class ControlApi {
public:
    explicit ControlApi(SimState& s) : s_(s) {}
    static bool owns(const std::string& path) { return path == "/_sim" || path.rfind("/_sim/", 0) == 0; }
    void handle(const httplib::Request& req, httplib::Response& res);

private:
    SimState& s_;
};

}  // namespace provsim
