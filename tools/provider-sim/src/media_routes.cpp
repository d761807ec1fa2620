// Streams and pictures: what a player opens once it has chosen something to
// watch, and the artwork lists and details point at.
#include <sstream>
#include <string>

#include "png.h"
#include "surfaces.h"

namespace provsim {

std::optional<Reply> MediaRoutes::route(const RouteRequest& r) {
  const httplib::Request& req = r.http;
  if (req.path == "/streaming/timeshift.php") {
    if (!s_.credentialsOk(req.get_param_value("username"), req.get_param_value("password"))) return htmlError(401);
    auto id = parseInt(req.get_param_value("stream"));
    if (!id || !parseInt(req.get_param_value("duration"))) return htmlError(400);
    return timeshift(*id, "ts");
  }

  const auto& seg = r.seg;
  if (seg.empty()) return std::nullopt;
  const std::string& head = seg[0];
  if (head == "live" && seg.size() == 4) {
    if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
    auto f = idAndExtension(seg[3]);
    return f ? liveStream(f->first, f->second) : htmlError(404);
  }
  if ((head == "movie" || head == "series") && seg.size() == 4) {
    if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
    auto f = idAndExtension(seg[3]);
    return f ? vodStream(head == "movie", f->first) : htmlError(404);
  }
  if (head == "timeshift" && seg.size() == 6) {
    if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
    auto f = idAndExtension(seg[5]);
    if (!f || !parseInt(seg[3])) return htmlError(404);
    return timeshift(f->first, f->second);
  }
  if (head == "hls" && seg.size() == 2 && safeName(seg[1])) {
    if (seg[1] == "index.m3u8") return hlsPlaylist();
    return s_.fileReply("hls/" + seg[1]);
  }
  if (head == "media" && seg.size() == 2 && safeName(seg[1])) return s_.fileReply(seg[1]);
  if (head == "media" && seg.size() == 3 && seg[1] == "hls" && safeName(seg[2])) return s_.fileReply("hls/" + seg[2]);
  if (head == "img" && seg.size() == 3 && safeName(seg[2]) && seg[2].size() > 4 &&
      seg[2].compare(seg[2].size() - 4, 4, ".png") == 0) {
    return image(seg[1], seg[2].substr(0, seg[2].size() - 4));
  }
  if (seg.size() == 3) {
    // The short live form: /user/pass/id, optionally with .ts.
    auto f = idAndExtension(seg[2]);
    if (f && (f->second.empty() || f->second == "ts" || f->second == "m3u8")) {
      if (!s_.credentialsOk(seg[0], seg[1])) return htmlError(401);
      return liveStream(f->first, f->second);
    }
  }
  return std::nullopt;
}

Reply MediaRoutes::liveStream(int64_t id, const std::string& ext) {
  if (!s_.catalog.channelByStreamId(id)) return htmlError(404);
  if (ext == "m3u8") return hlsPlaylist();
  return s_.fileReply("clip.ts");
}

Reply MediaRoutes::vodStream(bool movie, int64_t id) {
  bool known = movie ? s_.catalog.movieByStreamId(id).has_value() : s_.catalog.episodeByStreamId(id).has_value();
  if (!known) return htmlError(404);
  return s_.fileReply("clip.mp4");
}

Reply MediaRoutes::timeshift(int64_t id, const std::string& ext) {
  if (!s_.catalog.channelByStreamId(id)) return htmlError(404);
  if (ext == "m3u8") return hlsPlaylist();
  return s_.fileReply("clip.ts");
}

// The HLS playlist with its segment lines pointing back at this server.
Reply MediaRoutes::hlsPlaylist() {
  Body src = s_.mediaFile("hls/index.m3u8");
  if (!src) return textReply(404, "media file not available: hls/index.m3u8\n");
  Body out = s_.cached("hls-playlist", [&] {
    std::string result;
    std::istringstream in(*src);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] != '#') {
        auto slash = line.rfind('/');
        line = s_.base + "/hls/" + (slash == std::string::npos ? line : line.substr(slash + 1));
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

Reply MediaRoutes::image(const std::string& kind, const std::string& key) {
  ImageSize size{};
  if (!imageSizeForKind(kind, size)) return htmlError(404);
  const std::string cacheKey = kind + "/" + key;
  Body png;
  {
    std::lock_guard lock(imageMutex_);
    auto it = images_.find(cacheKey);
    if (it != images_.end()) png = it->second;
  }
  if (!png) {
    png = makeBody(encodePng(size.width, size.height, renderArtwork(cacheKey, size.width, size.height)));
    std::lock_guard lock(imageMutex_);
    if (images_.size() > 4096) images_.clear();
    images_.emplace(cacheKey, png);
  }
  Reply r;
  r.type = "image/png";
  r.body = std::move(png);
  r.file = true;
  r.headers.emplace("Cache-Control", "max-age=86400");
  return r;
}

}  // namespace provsim
