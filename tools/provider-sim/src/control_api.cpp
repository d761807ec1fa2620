// The test control API: faults, the request log, reset, devices and the
// simulator's description of itself.
#include <string>

#include "json.h"
#include "surfaces.h"

namespace provsim {

// Dispatches on the exact path and on whether the method is POST; any other method counts as a
// read. Each branch writes one JSON reply and returns, and errors take the form {"error":
// message}. Anything unmatched gets a 404 naming the method and path.
void ControlApi::handle(const httplib::Request& req, httplib::Response& res)
{
    auto reply = [&](int status, std::string json) {
        res.status = status;
        res.set_content(std::move(json), "application/json");
    };
    auto error = [&](int status, const std::string& message) {
        std::string out;
        JsonWriter w(out);
        w.beginObject().member("error", message).endObject();
        reply(status, std::move(out));
    };
    const std::string& p = req.path;
    const bool post = req.method == "POST";

    // Reports the addresses and credentials a client under test needs, built from s_.base and the
    // options, plus catalogue counts, seed and time zone, so tests can work out expected results.
    if (p == "/_sim/info" && !post) {
        std::string out;
        JsonWriter w(out);
        w.beginObject();
        w.member("base", s_.base).member("api_base_url", s_.base + s_.opt.apiBase);
        w.member("username", s_.opt.username).member("password", s_.opt.password);
        w.member("player_api",
                 s_.base + "/player_api.php?username=" + s_.opt.username + "&password=" + s_.opt.password);
        w.member("xtream_playlist_url", s_.base + "/get.php?username=" + s_.opt.username +
                                            "&password=" + s_.opt.password + "&type=m3u_plus&output=ts");
        w.member("m3u_url", s_.base + "/m3u/" + s_.opt.username + "/" + s_.opt.password + "/tv.m3u");
        w.member("m3u_plain_url", s_.base + "/m3u/" + s_.opt.username + "/" + s_.opt.password + "/plain.m3u");
        w.member("xmltv_url", s_.links.guide()).member("xmltv_gz_url", s_.links.gzipGuide());
        w.member("tmdb_api_base", s_.base + "/tmdb").member("tmdb_image_base", s_.base + "/tmdb-img");
        w.member("tmdb_key", s_.opt.tmdbKey).member("alphabet", s_.envelope.alphabet());
        w.member("media", !s_.opt.mediaDir.empty());
        w.key("counts").beginObject();
        w.member("channels", s_.catalog.channelCount()).member("movies", s_.catalog.movieCount());
        w.member("series", s_.catalog.seriesCount()).member("episodes", s_.catalog.episodeCount());
        w.endObject();
        w.member("seed", static_cast<int64_t>(s_.catalog.config().seed));
        w.member("tz_offset_minutes", s_.catalog.config().tzOffsetMinutes);
        w.endObject();
        reply(200, std::move(out));
        return;
    }
    // Only a fault that passes FaultTable::parse is stored; the reply's id matches the one that
    // /_sim/faults lists.
    if (p == "/_sim/fault" && post) {
        auto given = parseJson(req.body);
        if (!given.value) return error(400, "body is not JSON: " + given.error);
        Fault f;
        if (auto why = FaultTable::parse(*given.value, f); !why.empty()) return error(400, why);
        int64_t id = s_.faults.add(f);
        reply(200, "{\"id\":" + std::to_string(id) + "}");
        return;
    }
    if (p == "/_sim/faults" && !post) {
        reply(200, s_.faults.toJson());
        return;
    }
    // By default faults and the log are cleared and devices are kept, unless ?devices=1 is given.
    // A JSON body then overrides each flag separately, and non-boolean members are ignored; for
    // example {"log":false} keeps the log but still clears faults. An empty body is allowed.
    if (p == "/_sim/reset" && post) {
        bool clearFaults = true, clearLog = true, clearDevices = req.get_param_value("devices") == "1";
        if (!req.body.empty()) {
            auto given = parseJson(req.body);
            if (!given.value || !given.value->isObject()) return error(400, "body must be a JSON object");
            auto flag = [&](const char* name, bool& target) {
                if (const JsonValue* v = given.value->find(name); v && v->isBool()) target = v->asBool();
            };
            flag("faults", clearFaults);
            flag("log", clearLog);
            flag("devices", clearDevices);
        }
        if (clearFaults) s_.faults.clear();
        if (clearLog) s_.log.clear();
        if (clearDevices) s_.devices->clear();
        // This runs on every reset whatever the flags are, so a reset always frees held requests.
        s_.waiter.wakeAll();  // release delayed and hanging requests
        reply(200, R"({"status":"ok"})");
        return;
    }
    if (p == "/_sim/log" && !post) {
        // A missing or unparsable since becomes 0, which returns the whole log; a missing match is
        // empty and matches every entry.
        int64_t since = parseInt(req.get_param_value("since")).value_or(0);
        reply(200, s_.log.toJson(since, req.get_param_value("match")));
        return;
    }
    if (p == "/_sim/devices" && !post) {
        std::string out;
        JsonWriter w(out);
        w.beginArray();
        for (const auto& d : s_.devices->all()) DeviceStore::writeDevice(w, d);
        w.endArray();
        reply(200, std::move(out));
        return;
    }
    if (p == "/_sim/device" && post) {
        auto given = parseJson(req.body);
        if (!given.value) return error(400, "body is not JSON: " + given.error);
        Device d;
        // Playlist URLs may use the same placeholders as the command line.
        JsonValue v = *given.value;
        if (v.isObject()) {
            for (auto& [k, member] : v.members()) {
                if (k != "playlists" || !member.isArray()) continue;
                for (auto& item : member.items()) {
                    if (!item.isObject()) continue;
                    for (auto& [ik, iv] : item.members()) {
                        if (ik == "url" && iv.isString()) iv = JsonValue::makeString(s_.expand(iv.asString()));
                    }
                }
            }
        }
        // put replaces any device with the same id; the stored result is written to d and echoed
        // back.
        if (auto why = s_.devices->put(v, &d); !why.empty()) return error(400, why);
        std::string out;
        JsonWriter w(out);
        DeviceStore::writeDevice(w, d);
        reply(200, std::move(out));
        return;
    }
    if (p == "/_sim/device" && !post) {
        // The device is looked up by the "id" query parameter; an unknown id gives 404.
        auto d = s_.devices->find(req.get_param_value("id"));
        if (!d) return error(404, "no such device");
        std::string out;
        JsonWriter w(out);
        DeviceStore::writeDevice(w, *d);
        reply(200, std::move(out));
        return;
    }
    error(404, "unknown control call " + req.method + " " + p);
}

}  // namespace provsim
