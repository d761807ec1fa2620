// The provider panel: the player API (login, lists, details, programme guide),
// the M3U export and the XMLTV guide.
#include <algorithm>
#include <string>

#include "replies.h"
#include "surfaces.h"
#include "xmltv.h"

namespace provsim {

// Dispatches on the query-string paths first, then on four path segments whose second and third
// are user and password. Returns nullopt when nothing matches.
std::optional<Reply> XtreamApi::route(const RouteRequest& r)
{
    const httplib::Request& req = r.http;
    if (req.path == "/player_api.php") return playerApi(req);
    if (req.path == "/get.php") {
        return m3u(req.get_param_value("username"), req.get_param_value("password"), req.get_param_value("type"),
                   req.get_param_value("output"));
    }
    if (req.path == "/xmltv.php") {
        // The query-string guide is always uncompressed.
        return guide(req.get_param_value("username"), req.get_param_value("password"), false);
    }
    const auto& seg = r.seg;
    // "/epg/<user>/<pass>/guide.xml.gz" selects gzip; "guide.xml" gives plain XML.
    if (seg.size() == 4 && seg[0] == "epg" && (seg[3] == "guide.xml" || seg[3] == "guide.xml.gz")) {
        return guide(seg[1], seg[2], seg[3] == "guide.xml.gz");
    }
    if (seg.size() == 4 && seg[0] == "m3u" && seg[3] == "plain.m3u") {
        if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
        Reply reply;
        reply.type = "audio/x-mpegurl";
        // The cache key carries no user, because the body depends only on the catalogue and the
        // fixed links.
        reply.body = s_.cached("m3u:wild", [&] { return m3uPlainExport(s_.catalog, s_.links); });
        return reply;
    }
    if (seg.size() == 4 && seg[0] == "m3u" && seg[3] == "real.m3u") {
        if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
        Reply reply;
        reply.type = "audio/x-mpegurl";
        reply.body = s_.cached("m3u:real", [&] { return m3uRealWorldExport(s_.catalog, s_.links); });
        return reply;
    }
    // Any other file name gives the m3u_plus list; "/m3u/u/p/list-hls.m3u" with no output
    // parameter gives HLS addresses.
    if (seg.size() == 4 && seg[0] == "m3u") {
        std::string output = req.get_param_value("output");
        if (output.empty() && seg[3].find("hls") != std::string::npos) output = "hls";
        return m3u(seg[1], seg[2], "m3u_plus", output);
    }
    // Here the fourth segment is the playlist type that m3u reads.
    if (seg.size() == 4 && seg[0] == "playlist") return m3u(seg[1], seg[2], seg[3], req.get_param_value("output"));
    return std::nullopt;
}

// Category filter of a list action: -1 for all, -2 for a category that does not exist.
int XtreamApi::categoryFilter(const httplib::Request& req, Section s) const
{
    // Returns a category index, not its id; "category_id=abc" and an id that no category has both
    // give -2.
    std::string cat = req.get_param_value("category_id");
    if (cat.empty()) return -1;
    auto id = parseInt(cat);
    if (!id) return -2;
    int idx = s_.catalog.categoryIndexById(s, static_cast<int>(*id));
    return idx < 0 ? -2 : idx;
}

Reply XtreamApi::playerApi(const httplib::Request& req)
{
    // A failed login still answers with JSON, the failure reply, rather than an HTTP error.
    if (!s_.credentialsOk(req.get_param_value("username"), req.get_param_value("password"))) {
        return jsonReply(failedLoginReply());
    }
    const std::string action = req.get_param_value("action");
    // No action is the login call, which reports the account and the server's clock in the panel's
    // time zone.
    if (action.empty()) {
        const int tz = s_.catalog.config().tzOffsetMinutes;
        ServerClock clock{unixNow(), tz, timezoneName(tz)};
        AccountInfo account{s_.opt.username, s_.opt.password, s_.opt.accountStatus, s_.opt.expDate, 2};
        return jsonReply(loginReply(account, s_.links, s_.host, s_.port, clock));
    }
    if (action == "get_live_categories") {
        return jsonReply(s_.cached("cat-live", [&] { return categoriesReply(s_.catalog, Section::Live); }));
    }
    if (action == "get_vod_categories") {
        return jsonReply(s_.cached("cat-vod", [&] { return categoriesReply(s_.catalog, Section::Vod); }));
    }
    if (action == "get_series_categories") {
        return jsonReply(s_.cached("cat-series", [&] { return categoriesReply(s_.catalog, Section::Series); }));
    }
    if (action == "get_live_streams" || action == "get_vod_streams" || action == "get_series") {
        const Section s = action == "get_live_streams"  ? Section::Live
                          : action == "get_vod_streams" ? Section::Vod
                                                        : Section::Series;
        const int filter = categoryFilter(req, s);
        // An unknown category yields an empty list rather than falling back to all items.
        if (filter == -2) return jsonReply("[]");
        // Each section and filter is cached under its own key, for example "get_vod_streams:-1"
        // for all movies.
        return jsonReply(s_.cached(action + ":" + std::to_string(filter), [&] {
            switch (s) {
                case Section::Live:
                    return liveStreamsReply(s_.catalog, s_.links, filter);
                case Section::Vod:
                    return vodStreamsReply(s_.catalog, s_.links, filter);
                default:
                    return seriesReply(s_.catalog, s_.links, filter);
            }
        }));
    }
    // A missing, unparsable or unknown id gets the unknown-item reply, not an error.
    if (action == "get_vod_info") {
        auto id = parseInt(req.get_param_value("vod_id"));
        auto movie = id ? s_.catalog.movieByStreamId(*id) : std::nullopt;
        return jsonReply(movie ? vodInfoReply(s_.catalog, s_.links, *movie) : unknownVodInfoReply());
    }
    if (action == "get_series_info") {
        auto id = parseInt(req.get_param_value("series_id"));
        auto series = id ? s_.catalog.seriesById(*id) : std::nullopt;
        return jsonReply(series ? seriesInfoReply(s_.catalog, s_.links, *series) : unknownSeriesInfoReply());
    }
    if (action == "get_short_epg" || action == "get_simple_data_table") {
        auto id = parseInt(req.get_param_value("stream_id"));
        auto ch = id ? s_.catalog.channelByStreamId(*id) : std::nullopt;
        if (!ch) return jsonReply(emptyEpgReply());
        if (action == "get_short_epg") {
            int limit = 4;
            // Defaults to 4 programmes and is capped at 100.
            if (auto l = parseInt(req.get_param_value("limit"))) limit = static_cast<int>(std::min<int64_t>(*l, 100));
            return jsonReply(shortEpgReply(s_.catalog, *ch, unixNow(), limit));
        }
        return jsonReply(simpleDataTableReply(s_.catalog, *ch, unixNow()));
    }
    // Any other action answers an empty JSON array.
    return jsonReply("[]");
}

Reply XtreamApi::guide(const std::string& user, const std::string& pass, bool gzip)
{
    if (!s_.credentialsOk(user, pass)) return htmlError(401);
    GuideShape shape;
    // A non-negative option overrides the catalogue's channel count and guide days; -1 keeps the
    // catalogue's values.
    shape.channels = s_.opt.guideChannels >= 0 ? s_.opt.guideChannels : s_.catalog.channelCount();
    shape.pastDays = s_.opt.guideDays >= 0 ? s_.opt.guideDays : s_.catalog.config().epgDays;
    shape.now = unixNow();
    const Catalog& catalog = s_.catalog;
    const Links links = s_.links;
    Reply r;
    // Made while it is sent: the guide of a big panel is never held whole.
    if (gzip) {
        r.type = "application/gzip";
        // The catalogue is captured by reference and the links and shape by value; each call of
        // the stream builds a fresh source.
        r.stream = [&catalog, links, shape] { return gzipped(xmltvGuide(catalog, links, shape)); };
    } else {
        // With a charset the HTTP layer leaves it uncompressed; compressing a big guide
        // on the fly (brotli when a client offers it) would crawl. The .gz file is there.
        r.type = "application/xml; charset=utf-8";
        r.stream = [&catalog, links, shape] { return xmltvGuide(catalog, links, shape); };
    }
    return r;
}

Reply XtreamApi::m3u(const std::string& user, const std::string& pass, std::string type, std::string output)
{
    if (!s_.credentialsOk(user, pass)) return htmlError(401);
    // Anything but exactly "m3u", an empty type included, gives the plus list.
    const bool plus = type != "m3u";
    const M3uOutput out = (output == "m3u8" || output == "hls") ? M3uOutput::Hls : M3uOutput::Ts;
    // One cached body per list kind and output, for example "m3u:plus:ts".
    Body b = s_.cached(std::string("m3u:") + (plus ? "plus" : "plain") + (out == M3uOutput::Hls ? ":hls" : ":ts"),
                       [&] { return m3uExport(s_.catalog, s_.links, plus, out); });
    Reply r;
    r.type = "audio/x-mpegurl";
    r.body = std::move(b);
    r.headers.emplace("Content-Disposition",
                      "attachment; filename=\"tv_channels_" + user + (plus ? "_plus" : "") + ".m3u\"");
    return r;
}
}  // namespace provsim
