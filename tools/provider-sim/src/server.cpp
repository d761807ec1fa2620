#include "server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "control.h"
#include "json.h"
#include "languages.h"
#include "png.h"
#include "replies.h"

namespace provsim {

namespace {

using Body = std::shared_ptr<const std::string>;

Body makeBody(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// One answer, before faults are applied and it is handed to the HTTP layer.
struct Reply {
  int status = 200;
  std::string type = "application/json";
  Body body;
  httplib::Headers headers;
  bool file = false;  // stream or picture: byte ranges honoured, never compressed
};

// What the log records beside the request line.
struct Note {
  std::string envelope;
  std::string note;
};

Reply jsonReply(std::string s, int status = 200) {
  Reply r;
  r.status = status;
  r.body = makeBody(std::move(s));
  return r;
}

Reply jsonReply(Body b) {
  Reply r;
  r.body = std::move(b);
  return r;
}

Reply textReply(int status, std::string s, std::string type = "text/plain") {
  Reply r;
  r.status = status;
  r.type = std::move(type);
  r.body = makeBody(std::move(s));
  return r;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return status < 400 ? "OK" : "Error";
  }
}

Reply htmlError(int status) {
  const char* reason = reasonPhrase(status);
  std::string s = "<html><head><title>" + std::to_string(status) + " " + reason + "</title></head><body><h1>" +
                  std::to_string(status) + " " + reason + "</h1></body></html>\n";
  return textReply(status, std::move(s), "text/html; charset=UTF-8");
}

Reply backendError(int status, const std::string& message) {
  std::string out;
  JsonWriter w(out);
  w.beginObject().member("status", false).member("message", message).endObject();
  return jsonReply(std::move(out), status);
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::optional<int64_t> parseInt(std::string_view s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// "123.ts" -> (123, "ts"); "123" -> (123, "").
std::optional<std::pair<int64_t, std::string>> idAndExtension(const std::string& file) {
  auto dot = file.find('.');
  auto id = parseInt(std::string_view(file).substr(0, dot));
  if (!id) return std::nullopt;
  return std::make_pair(*id, dot == std::string::npos ? std::string() : file.substr(dot + 1));
}

bool safeName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return name.find("..") == std::string::npos;
}

std::string mimeFor(const std::string& name) {
  auto ends = [&](std::string_view ext) {
    return name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  };
  if (ends(".ts")) return "video/mp2t";
  if (ends(".mp4")) return "video/mp4";
  if (ends(".m3u8")) return "application/vnd.apple.mpegurl";
  if (ends(".srt")) return "application/x-subrip";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

std::string timezoneName(int offsetMinutes) {
  if (offsetMinutes == 0) return "UTC";
  if (offsetMinutes % 60 == 0) {
    // POSIX zone names count the other way round: Etc/GMT-2 is two hours east.
    int h = offsetMinutes / 60;
    return std::string("Etc/GMT") + (h > 0 ? "-" : "+") + std::to_string(h > 0 ? h : -h);
  }
  char buf[32];
  int m = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', m / 60, m % 60);
  return buf;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
  return s;
}

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::vector<PlaylistSpec> ServerOptions::defaultPlaylists() {
  return {
      {"Sim Xtream", "{base}/get.php?username={user}&password={pass}&type=m3u_plus&output=ts", false, "xc"},
      {"Sim M3U", "{base}/m3u/{user}/{pass}/tv.m3u", false, "general"},
  };
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) return (ntohl(a.s_addr) >> 24) == 127;
  return false;
}

struct SimServer::Impl {
  explicit Impl(ServerOptions o)
      : opt(std::move(o)), catalog(opt.catalog), envelope(opt.alphabet) {}

  ServerOptions opt;
  Catalog catalog;
  Envelope envelope;
  std::unique_ptr<DeviceStore> devices;
  FaultTable faults;
  RequestLog log;
  Waiter waiter;
  httplib::Server http;
  std::thread thread;
  std::atomic<bool> running{false};
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = true;  // the listening thread is not running
  std::mutex joinMutex;
  int port = 0;
  std::string host;
  std::string base;
  Links links;
  std::string languages;

  struct Slot {
    std::once_flag once;
    Body value;
  };
  std::mutex cacheMutex;
  std::map<std::string, std::shared_ptr<Slot>> cache;
  std::mutex fileMutex;
  std::map<std::string, Body> files;
  std::mutex imageMutex;
  std::map<std::string, Body> images;

  // ------------------------------------------------------------ plumbing

  template <typename Make>
  Body cached(const std::string& key, Make make) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(cacheMutex);
      auto& s = cache[key];
      if (!s) s = std::make_shared<Slot>();
      slot = s;
    }
    std::call_once(slot->once, [&] { slot->value = makeBody(make()); });
    return slot->value;
  }

  // A file of the media folder, read once and kept.
  Body mediaFile(const std::string& rel) {
    if (opt.mediaDir.empty()) return nullptr;
    std::lock_guard lock(fileMutex);
    auto it = files.find(rel);
    if (it != files.end()) return it->second;
    std::ifstream in(opt.mediaDir + "/" + rel, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    Body b = makeBody(ss.str());
    files.emplace(rel, b);
    return b;
  }

  Reply fileReply(const std::string& rel) {
    Body b = mediaFile(rel);
    if (!b) return textReply(404, "media file not available: " + rel + "\n");
    Reply r;
    r.type = mimeFor(rel);
    r.body = std::move(b);
    r.file = true;
    r.headers.emplace("Accept-Ranges", "bytes");
    return r;
  }

  // The HLS playlist with its segment lines pointing back at this server.
  Reply hlsPlaylist() {
    Body src = mediaFile("hls/index.m3u8");
    if (!src) return textReply(404, "media file not available: hls/index.m3u8\n");
    Body out = cached("hls-playlist", [&] {
      std::string result;
      std::istringstream in(*src);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') {
          auto slash = line.rfind('/');
          line = base + "/hls/" + (slash == std::string::npos ? line : line.substr(slash + 1));
        }
        result += line;
        result += '\n';
      }
      return result;
    });
    Reply r;
    r.type = "application/vnd.apple.mpegurl";
    r.body = out;
    return r;
  }

  Reply imageReply(const std::string& kind, const std::string& key) {
    ImageSize size{};
    if (!imageSizeForKind(kind, size)) return htmlError(404);
    const std::string cacheKey = kind + "/" + key;
    Body png;
    {
      std::lock_guard lock(imageMutex);
      auto it = images.find(cacheKey);
      if (it != images.end()) png = it->second;
    }
    if (!png) {
      png = makeBody(encodePng(size.width, size.height, renderArtwork(cacheKey, size.width, size.height)));
      std::lock_guard lock(imageMutex);
      if (images.size() > 4096) images.clear();
      images.emplace(cacheKey, png);
    }
    Reply r;
    r.type = "image/png";
    r.body = std::move(png);
    r.file = true;
    r.headers.emplace("Cache-Control", "max-age=86400");
    return r;
  }

  bool credentialsOk(const std::string& user, const std::string& pass) const {
    return user == opt.username && pass == opt.password;
  }

  // ------------------------------------------------------------ backend

  std::optional<std::string> backendPath(const std::string& path) const {
    std::string prefix = opt.apiBase;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string rest = path.substr(prefix.size());
    // The player joins its base and the call's path as they are, so a base with a
    // trailing slash yields "//playlists"; accept every such joining.
    std::string clean;
    for (char c : rest) {
      if (c == '/' && (clean.empty() || clean.back() == '/')) continue;
      clean.push_back(c);
    }
    if (clean == "authenticate" || clean == "playlists" || clean == "playlists/delete" ||
        clean == "parent-control/update") {
      return clean;
    }
    return std::nullopt;
  }

  Reply backend(const std::string& call, const httplib::Request& req, Note& note) {
    auto body = parseJson(req.body);
    if (!body.value || !body.value->isObject()) {
      note.note = "request body is not a JSON object";
      return backendError(400, "Request body must be a JSON object");
    }
    const JsonValue* data = body.value->find("data");
    if (!data || !data->isString()) {
      note.note = "no data member";
      return backendError(400, "data is required");
    }
    auto decoded = envelope.decode(data->asString());
    if (!decoded.text) {
      note.note = decoded.error;
      return backendError(400, "Invalid payload: " + decoded.error);
    }
    auto fields = parseJson(*decoded.text);
    if (!fields.value || !fields.value->isObject()) {
      note.note = "payload is not a JSON object";
      return backendError(400, "Invalid payload: not a JSON object");
    }
    note.envelope = toJson(*fields.value);
    auto field = [&](std::string_view name) {
      const JsonValue* v = fields.value->find(name);
      return v ? v->textOf() : std::string();
    };
    auto deviceId = [&]() -> std::optional<std::string> {
      auto id = base64Decode(field("app_device_id"));
      if (!id || id->empty()) return std::nullopt;
      return id;
    };

    if (call == "authenticate") {
      auto id = deviceId();
      if (!id) {
        note.note = "app_device_id missing or not Base64";
        return backendError(400, "app_device_id is required");
      }
      Device d = devices->authenticate(*id);
      std::string inner;
      JsonWriter w(inner);
      w.beginObject();
      w.member("device_key", d.deviceKey).member("mac_address", d.macAddress);
      w.member("parent_synced", d.parentSynced ? "1" : "0");
      w.member("app_type", field("app_type")).member("is_trial", 0).member("expire_date", "2031-01-01");
      w.key("languages").raw(languages);
      w.key("urls").beginArray();
      for (const auto& p : d.playlists) DeviceStore::writePlaylist(w, p);
      w.endArray();
      w.endObject();
      auto wrapped = envelope.encode(inner);
      if (!wrapped.text) return backendError(500, wrapped.error);
      std::string out;
      JsonWriter o(out);
      o.beginObject().member("data", *wrapped.text).endObject();
      return jsonReply(std::move(out));
    }

    if (call == "parent-control/update") {
      auto r = devices->updatePin(field("mac_address"), field("parent_control"));
      if (r.status != 200) return backendError(r.status, r.message);
      std::string out;
      JsonWriter w(out);
      w.beginObject().member("status", true).member("message", r.message).endObject();
      return jsonReply(std::move(out));
    }

    auto id = deviceId();
    if (!id) {
      note.note = "app_device_id missing or not Base64";
      return backendError(400, "app_device_id is required");
    }
    if (call == "playlists") {
      auto r = devices->savePlaylist(*id, field("mac_address"), field("playlist_id"), field("playlist_name"),
                                     field("playlist_url"), field("playlist_type"));
      if (r.status != 200) return backendError(r.status, r.message);
      std::string out;
      JsonWriter w(out);
      DeviceStore::writePlaylist(w, *r.playlist);
      return jsonReply(std::move(out));
    }
    // playlists/delete
    auto r = devices->deletePlaylist(*id, field("mac_address"), field("playlist_id"));
    if (r.status != 200) return backendError(r.status, r.message);
    std::string out;
    JsonWriter w(out);
    w.beginObject().member("status", true).member("message", r.message).endObject();
    return jsonReply(std::move(out));
  }

  // ------------------------------------------------------------ player API

  // Category filter of a list action: -1 for all, -2 for a category that does not exist.
  int categoryFilter(const httplib::Request& req, Section s) const {
    std::string cat = req.get_param_value("category_id");
    if (cat.empty()) return -1;
    auto id = parseInt(cat);
    if (!id) return -2;
    int idx = catalog.categoryIndexById(s, static_cast<int>(*id));
    return idx < 0 ? -2 : idx;
  }

  Reply xtream(const httplib::Request& req) {
    if (!credentialsOk(req.get_param_value("username"), req.get_param_value("password"))) {
      return jsonReply(failedLoginReply());
    }
    const std::string action = req.get_param_value("action");
    if (action.empty()) {
      ServerClock clock{unixNow(), catalog.config().tzOffsetMinutes, timezoneName(catalog.config().tzOffsetMinutes)};
      AccountInfo account{opt.username, opt.password, opt.accountStatus, opt.expDate, 2};
      return jsonReply(loginReply(account, links, host, port, clock));
    }
    if (action == "get_live_categories") {
      return jsonReply(cached("cat-live", [&] { return categoriesReply(catalog, Section::Live); }));
    }
    if (action == "get_vod_categories") {
      return jsonReply(cached("cat-vod", [&] { return categoriesReply(catalog, Section::Vod); }));
    }
    if (action == "get_series_categories") {
      return jsonReply(cached("cat-series", [&] { return categoriesReply(catalog, Section::Series); }));
    }
    if (action == "get_live_streams" || action == "get_vod_streams" || action == "get_series") {
      const Section s = action == "get_live_streams" ? Section::Live
                        : action == "get_vod_streams" ? Section::Vod
                                                      : Section::Series;
      const int filter = categoryFilter(req, s);
      if (filter == -2) return jsonReply("[]");
      return jsonReply(cached(action + ":" + std::to_string(filter), [&] {
        switch (s) {
          case Section::Live: return liveStreamsReply(catalog, links, filter);
          case Section::Vod: return vodStreamsReply(catalog, links, filter);
          default: return seriesReply(catalog, links, filter);
        }
      }));
    }
    if (action == "get_vod_info") {
      auto id = parseInt(req.get_param_value("vod_id"));
      auto movie = id ? catalog.movieByStreamId(*id) : std::nullopt;
      return jsonReply(movie ? vodInfoReply(catalog, links, *movie) : unknownVodInfoReply());
    }
    if (action == "get_series_info") {
      auto id = parseInt(req.get_param_value("series_id"));
      auto series = id ? catalog.seriesById(*id) : std::nullopt;
      return jsonReply(series ? seriesInfoReply(catalog, links, *series) : unknownSeriesInfoReply());
    }
    if (action == "get_short_epg" || action == "get_simple_data_table") {
      auto id = parseInt(req.get_param_value("stream_id"));
      auto ch = id ? catalog.channelByStreamId(*id) : std::nullopt;
      if (!ch) return jsonReply(emptyEpgReply());
      if (action == "get_short_epg") {
        int limit = 4;
        if (auto l = parseInt(req.get_param_value("limit"))) limit = static_cast<int>(std::min<int64_t>(*l, 100));
        return jsonReply(shortEpgReply(catalog, *ch, unixNow(), limit));
      }
      return jsonReply(simpleDataTableReply(catalog, *ch, unixNow()));
    }
    return jsonReply("[]");
  }

  Reply m3u(const std::string& user, const std::string& pass, std::string type, std::string output) {
    if (!credentialsOk(user, pass)) return htmlError(401);
    const bool plus = type != "m3u";
    const M3uOutput out = (output == "m3u8" || output == "hls") ? M3uOutput::Hls : M3uOutput::Ts;
    Body b = cached(std::string("m3u:") + (plus ? "plus" : "plain") + (out == M3uOutput::Hls ? ":hls" : ":ts"),
                    [&] { return m3uExport(catalog, links, plus, out); });
    Reply r;
    r.type = "audio/x-mpegurl";
    r.body = std::move(b);
    r.headers.emplace("Content-Disposition",
                      "attachment; filename=\"tv_channels_" + user + (plus ? "_plus" : "") + ".m3u\"");
    return r;
  }

  // ------------------------------------------------------------ streams

  Reply liveStream(int64_t id, const std::string& ext) {
    if (!catalog.channelByStreamId(id)) return htmlError(404);
    if (ext == "m3u8") return hlsPlaylist();
    return fileReply("clip.ts");
  }

  Reply vodStream(bool movie, int64_t id) {
    bool known = movie ? catalog.movieByStreamId(id).has_value() : catalog.episodeByStreamId(id).has_value();
    if (!known) return htmlError(404);
    return fileReply("clip.mp4");
  }

  Reply timeshift(int64_t id, const std::string& ext) {
    if (!catalog.channelByStreamId(id)) return htmlError(404);
    if (ext == "m3u8") return hlsPlaylist();
    return fileReply("clip.ts");
  }

  // ------------------------------------------------------------ movie database

  Reply tmdb(const std::vector<std::string>& seg, const httplib::Request& req) {
    if (req.get_param_value("api_key") != opt.tmdbKey) return jsonReply(tmdbInvalidKey(), 401);
    // seg: tmdb, 3, movie|person, id, credits|movie_credits
    if (seg.size() == 5 && seg[1] == "3") {
      auto id = parseInt(seg[3]);
      if (id && seg[2] == "movie" && seg[4] == "credits") {
        if (auto m = catalog.movieByTmdb(*id)) return jsonReply(tmdbMovieCredits(catalog, *m));
      }
      if (id && seg[2] == "person" && seg[4] == "movie_credits" && catalog.personExists(*id)) {
        return jsonReply(tmdbPersonCredits(catalog, *id));
      }
    }
    return jsonReply(tmdbNotFound(), 404);
  }

  // ------------------------------------------------------------ routing

  Reply route(const httplib::Request& req, Note& note) {
    const std::string& path = req.path;
    const bool isGet = req.method == "GET" || req.method == "HEAD";
    if (auto call = backendPath(path)) {
      if (req.method != "POST") return backendError(405, "Use POST");
      return backend(*call, req, note);
    }
    if (!isGet) return htmlError(405);

    if (path == "/player_api.php") return xtream(req);
    if (path == "/get.php") {
      return m3u(req.get_param_value("username"), req.get_param_value("password"), req.get_param_value("type"),
                 req.get_param_value("output"));
    }
    if (path == "/streaming/timeshift.php") {
      if (!credentialsOk(req.get_param_value("username"), req.get_param_value("password"))) return htmlError(401);
      auto id = parseInt(req.get_param_value("stream"));
      if (!id || !parseInt(req.get_param_value("duration"))) return htmlError(400);
      return timeshift(*id, "ts");
    }

    const auto seg = splitPath(path);
    if (seg.empty()) return textReply(200, "provider simulator\n");
    const std::string& head = seg[0];

    if (head == "live" && seg.size() == 4) {
      if (!credentialsOk(seg[1], seg[2])) return htmlError(401);
      auto f = idAndExtension(seg[3]);
      return f ? liveStream(f->first, f->second) : htmlError(404);
    }
    if ((head == "movie" || head == "series") && seg.size() == 4) {
      if (!credentialsOk(seg[1], seg[2])) return htmlError(401);
      auto f = idAndExtension(seg[3]);
      return f ? vodStream(head == "movie", f->first) : htmlError(404);
    }
    if (head == "timeshift" && seg.size() == 6) {
      if (!credentialsOk(seg[1], seg[2])) return htmlError(401);
      auto f = idAndExtension(seg[5]);
      if (!f || !parseInt(seg[3])) return htmlError(404);
      return timeshift(f->first, f->second);
    }
    if (head == "hls" && seg.size() == 2 && safeName(seg[1])) {
      if (seg[1] == "index.m3u8") return hlsPlaylist();
      return fileReply("hls/" + seg[1]);
    }
    if (head == "media" && seg.size() == 2 && safeName(seg[1])) return fileReply(seg[1]);
    if (head == "media" && seg.size() == 3 && seg[1] == "hls" && safeName(seg[2])) return fileReply("hls/" + seg[2]);
    if (head == "img" && seg.size() == 3 && safeName(seg[2]) && seg[2].size() > 4 &&
        seg[2].compare(seg[2].size() - 4, 4, ".png") == 0) {
      return imageReply(seg[1], seg[2].substr(0, seg[2].size() - 4));
    }
    if (head == "tmdb") return tmdb(seg, req);
    if (head == "tmdb-img" && seg.size() == 5 && seg[1] == "t" && seg[2] == "p" && safeName(seg[4])) {
      return imageReply("portrait", seg[4]);
    }
    if (head == "m3u" && seg.size() == 4) {
      std::string output = req.get_param_value("output");
      if (output.empty() && seg[3].find("hls") != std::string::npos) output = "hls";
      return m3u(seg[1], seg[2], "m3u_plus", output);
    }
    if (head == "playlist" && seg.size() == 4) return m3u(seg[1], seg[2], seg[3], req.get_param_value("output"));
    if (seg.size() == 3) {
      // The short live form: /user/pass/id, optionally with .ts.
      auto f = idAndExtension(seg[2]);
      if (f && (f->second.empty() || f->second == "ts" || f->second == "m3u8")) {
        if (!credentialsOk(seg[0], seg[1])) return htmlError(401);
        return liveStream(f->first, f->second);
      }
    }
    return htmlError(404);
  }

  // ------------------------------------------------------------ faults

  static void applyFault(const Fault& f, Reply& r) {
    const std::string original = r.body ? *r.body : std::string();
    switch (f.mode) {
      case FaultMode::Malformed:
        // What a panel prints when PHP trips over itself before the JSON.
        r.body = makeBody("<br />\n<b>Warning</b>:  Undefined array key \"category_id\" in <b>/var/www/panel/api.php"
                          "</b> on line <b>214</b><br />\n" +
                          original.substr(0, original.size() / 2) + "\x01\xff}{");
        r.file = false;
        break;
      case FaultMode::Truncated:
        r.body = makeBody(original.substr(0, original.size() / 2));
        r.file = false;
        break;
      case FaultMode::WrongShape:
        r.body = makeBody(!original.empty() && original[0] == '[' ? R"({"status":"ok","data":{}})" : "[]");
        r.type = "application/json";
        r.file = false;
        break;
      case FaultMode::Empty:
        r.body = makeBody(std::string());
        r.file = false;
        break;
      case FaultMode::BadEnvelope:
        r.body = makeBody(R"({"data":"bm90LWFuLWVudmVsb3Bl!?"})");
        r.type = "application/json";
        r.file = false;
        break;
      default:
        break;
    }
  }

  // Makes the byte ranges of the request fit the body; false when unsatisfiable.
  static bool fitRanges(httplib::Request& req, size_t size) {
    if (req.ranges.empty()) return true;
    auto range = req.ranges.front();
    req.ranges.clear();
    const auto len = static_cast<ssize_t>(size);
    ssize_t first = range.first, last = range.second;
    if (first < 0) {  // suffix range: the last N bytes
      if (last <= 0) return false;
      first = std::max<ssize_t>(0, len - last);
      last = len - 1;
    } else if (last < 0 || last >= len) {
      last = len - 1;
    }
    if (first >= len || first > last) return false;
    req.ranges.emplace_back(first, last);
    return true;
  }

  void send(const httplib::Request& constReq, httplib::Response& res, Reply& r, bool cut) {
    // The request object belongs to this exchange; its ranges are adjusted here so
    // the HTTP layer slices exactly what the body can give.
    auto& req = const_cast<httplib::Request&>(constReq);
    for (const auto& [k, v] : r.headers) res.set_header(k, v);
    Body body = r.body ? r.body : makeBody(std::string());

    if (cut) {
      req.ranges.clear();
      const size_t half = body->size() / 2;
      res.status = r.status;
      res.set_content_provider(std::max<size_t>(body->size(), 1), r.type,
                               [body, half](size_t off, size_t, httplib::DataSink& sink) {
                                 if (off < half) sink.write(body->data() + off, half - off);
                                 return false;  // drop the connection mid-body
                               });
      return;
    }
    if (!r.file || r.status != 200) req.ranges.clear();
    if (r.file && r.status == 200 && !fitRanges(req, body->size())) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
      return;
    }
    if (r.status != 200) res.status = r.status;  // 200 stays unset so a range answer becomes 206
    if (body->empty()) {
      res.set_content(std::string(), r.type);
      return;
    }
    if (r.file || body->size() > 256 * 1024) {
      res.set_content_provider(body->size(), r.type, [body](size_t off, size_t len, httplib::DataSink& sink) {
        if (off >= body->size()) return false;
        size_t n = std::min({len, body->size() - off, size_t(256 * 1024)});
        return sink.write(body->data() + off, n);
      });
      return;
    }
    res.set_content(*body, r.type);
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/_sim" || req.path.rfind("/_sim/", 0) == 0) {
      control(req, res);
      return;
    }
    const int64_t seq = log.begin(req.method, req.target, req.get_header_value("Range"));
    Note note;
    auto fault = faults.take(req.target, req.method);
    const std::string faultName = fault ? std::string(faultModeName(fault->mode)) : std::string();

    if (fault && fault->mode == FaultMode::Hang) {
      waiter.waitFor(fault->ms);
      // Whoever asked has normally given up by now; end the exchange plainly.
      res.status = 504;
      res.set_content("Gateway Timeout\n", "text/plain");
      log.finish(seq, 504, faultName, {}, {});
      return;
    }
    if (fault && fault->mode == FaultMode::Delay) waiter.waitFor(fault->ms);
    if (fault && fault->mode == FaultMode::Status) {
      Reply r = htmlError(fault->status);
      send(req, res, r, false);
      log.finish(seq, fault->status, faultName, {}, {});
      return;
    }

    Reply r;
    try {
      r = route(req, note);
    } catch (const std::exception& e) {
      r = textReply(500, std::string("internal error: ") + e.what() + "\n");
    }
    if (fault) applyFault(*fault, r);
    send(req, res, r, fault && fault->mode == FaultMode::Cut);
    int status = res.status > 0 ? res.status : (req.ranges.empty() ? r.status : 206);
    log.finish(seq, status, faultName, std::move(note.envelope), std::move(note.note));
  }

  // ------------------------------------------------------------ control API

  void control(const httplib::Request& req, httplib::Response& res) {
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

    if (p == "/_sim/info" && !post) {
      std::string out;
      JsonWriter w(out);
      w.beginObject();
      w.member("base", base).member("api_base_url", base + opt.apiBase);
      w.member("username", opt.username).member("password", opt.password);
      w.member("player_api", base + "/player_api.php?username=" + opt.username + "&password=" + opt.password);
      w.member("xtream_playlist_url",
               base + "/get.php?username=" + opt.username + "&password=" + opt.password + "&type=m3u_plus&output=ts");
      w.member("m3u_url", base + "/m3u/" + opt.username + "/" + opt.password + "/tv.m3u");
      w.member("tmdb_api_base", base + "/tmdb").member("tmdb_image_base", base + "/tmdb-img");
      w.member("tmdb_key", opt.tmdbKey).member("alphabet", envelope.alphabet());
      w.member("media", !opt.mediaDir.empty());
      w.key("counts").beginObject();
      w.member("channels", catalog.channelCount()).member("movies", catalog.movieCount());
      w.member("series", catalog.seriesCount()).member("episodes", catalog.episodeCount());
      w.endObject();
      w.member("seed", static_cast<int64_t>(catalog.config().seed));
      w.member("tz_offset_minutes", catalog.config().tzOffsetMinutes);
      w.endObject();
      reply(200, std::move(out));
      return;
    }
    if (p == "/_sim/fault" && post) {
      auto given = parseJson(req.body);
      if (!given.value) return error(400, "body is not JSON: " + given.error);
      Fault f;
      if (auto why = FaultTable::parse(*given.value, f); !why.empty()) return error(400, why);
      int64_t id = faults.add(f);
      reply(200, "{\"id\":" + std::to_string(id) + "}");
      return;
    }
    if (p == "/_sim/faults" && !post) {
      reply(200, faults.toJson());
      return;
    }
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
      if (clearFaults) faults.clear();
      if (clearLog) log.clear();
      if (clearDevices) devices->clear();
      waiter.wakeAll();  // release delayed and hanging requests
      reply(200, R"({"status":"ok"})");
      return;
    }
    if (p == "/_sim/log" && !post) {
      int64_t since = parseInt(req.get_param_value("since")).value_or(0);
      reply(200, log.toJson(since, req.get_param_value("match")));
      return;
    }
    if (p == "/_sim/devices" && !post) {
      std::string out;
      JsonWriter w(out);
      w.beginArray();
      for (const auto& d : devices->all()) DeviceStore::writeDevice(w, d);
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
              if (ik == "url" && iv.isString()) iv = JsonValue::makeString(expand(iv.asString()));
            }
          }
        }
      }
      if (auto why = devices->put(v, &d); !why.empty()) return error(400, why);
      std::string out;
      JsonWriter w(out);
      DeviceStore::writeDevice(w, d);
      reply(200, std::move(out));
      return;
    }
    if (p == "/_sim/device" && !post) {
      auto d = devices->find(req.get_param_value("id"));
      if (!d) return error(404, "no such device");
      std::string out;
      JsonWriter w(out);
      DeviceStore::writeDevice(w, *d);
      reply(200, std::move(out));
      return;
    }
    error(404, "unknown control call " + req.method + " " + p);
  }

  std::string expand(const std::string& url) const {
    return replaceAll(replaceAll(replaceAll(url, "{base}", base), "{user}", opt.username), "{pass}", opt.password);
  }
};

SimServer::SimServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SimServer::~SimServer() { stop(); }

std::string SimServer::start() {
  Impl& s = *impl_;
  if (s.running) return "already started";
  if (!isLoopbackHost(s.opt.host)) return "refusing to listen on '" + s.opt.host + "': only loopback addresses";
  if (auto why = Envelope::checkAlphabet(s.opt.alphabet); !why.empty()) return why;
  std::signal(SIGPIPE, SIG_IGN);

  s.host = s.opt.host == "localhost" ? "127.0.0.1" : s.opt.host;
  const int threads = std::max(4, s.opt.threads);
  s.http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.http.set_keep_alive_max_count(1000);
  s.http.set_keep_alive_timeout(5);
  s.http.set_read_timeout(10);
  s.http.set_write_timeout(30);
  s.http.set_payload_max_length(8 * 1024 * 1024);
  auto handler = [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res); };
  s.http.Get(".*", handler);
  s.http.Post(".*", handler);
  s.http.Put(".*", handler);
  s.http.Delete(".*", handler);
  s.http.Patch(".*", handler);

  if (s.opt.port == 0) {
    s.port = s.http.bind_to_any_port(s.host);
    if (s.port <= 0) return "cannot bind to " + s.host;
  } else {
    if (!s.http.bind_to_port(s.host, s.opt.port)) return "cannot bind to " + s.host + ":" + std::to_string(s.opt.port);
    s.port = s.opt.port;
  }
  const bool v6 = s.host.find(':') != std::string::npos;
  s.base = "http://" + (v6 ? "[" + s.host + "]" : s.host) + ":" + std::to_string(s.port);
  s.links = Links{s.base, s.opt.username, s.opt.password};
  std::vector<PlaylistSpec> specs = s.opt.playlists;
  for (auto& p : specs) p.url = s.expand(p.url);
  s.devices = std::make_unique<DeviceStore>(s.opt.catalog.seed, std::move(specs), s.opt.parentSynced);
  {
    std::string langs;
    JsonWriter w(langs);
    writeLanguages(w);
    s.languages = std::move(langs);
  }
  s.running = true;
  {
    std::lock_guard lock(s.doneMutex);
    s.done = false;
  }
  s.thread = std::thread([&s] {
    s.http.listen_after_bind();
    {
      std::lock_guard lock(s.doneMutex);
      s.done = true;
    }
    s.doneCv.notify_all();
  });
  return {};
}

int SimServer::port() const { return impl_->port; }

std::string SimServer::baseUrl() const { return impl_->base; }

void SimServer::stop() {
  Impl& s = *impl_;
  s.running = false;
  s.waiter.stop();
  // The listening loop may not have started yet when stop comes right after
  // start; keep asking until it has ended.
  {
    std::unique_lock lock(s.doneMutex);
    while (!s.done) {
      lock.unlock();
      s.http.stop();
      lock.lock();
      s.doneCv.wait_for(lock, std::chrono::milliseconds(20), [&] { return s.done; });
    }
  }
  std::lock_guard lock(s.joinMutex);
  if (s.thread.joinable()) s.thread.join();
}

void SimServer::wait() {
  Impl& s = *impl_;
  std::unique_lock lock(s.doneMutex);
  s.doneCv.wait(lock, [&] { return s.done; });
}

}  // namespace provsim
