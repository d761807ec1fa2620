/*
 * Builds the simulator's Reply values (JSON, plain text, HTML error pages, backend refusals) and
 * gives the routes small parsing helpers for paths, numeric ids, file names, MIME types and zone
 * names. Every builder fills a Reply and wraps its text in a shared body through makeBody;
 * htmlError takes its wording from reasonPhrase, and backendError writes its object with
 * JsonWriter.
 */
#include "reply.h"

#include <chrono>
#include <cstdio>

#include "json.h"

namespace provsim {

Reply jsonReply(std::string s, int status)
{
    Reply r;
    r.status = status;
    r.body = makeBody(std::move(s));
    return r;
}

// Keeps the default status 200 and JSON type and takes over the already shared body, so a prepared
// document is not rebuilt.
Reply jsonReply(Body b)
{
    Reply r;
    r.body = std::move(b);
    return r;
}

Reply textReply(int status, std::string s, std::string type)
{
    Reply r;
    r.status = status;
    r.type = std::move(type);
    r.body = makeBody(std::move(s));
    return r;
}

// Codes not listed fall back by range: 302 gives "OK", 418 gives "Error".
const char* reasonPhrase(int status)
{
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return status < 400 ? "OK" : "Error";
    }
}

Reply htmlError(int status)
{
    const char* reason = reasonPhrase(status);
    std::string s = "<html><head><title>" + std::to_string(status) + " " + reason + "</title></head><body><h1>" +
                    std::to_string(status) + " " + reason + "</h1></body></html>\n";
    return textReply(status, std::move(s), "text/html; charset=UTF-8");
}

Reply backendError(int status, const std::string& message)
{
    std::string out;
    JsonWriter w(out);
    w.beginObject().member("status", false).member("message", message).endObject();
    return jsonReply(std::move(out), status);
}

// Empty segments are dropped, so "/a//b/" gives {"a", "b"}; the loop runs while i equals the size
// so a last segment without a trailing slash is still taken.
std::vector<std::string> splitPath(const std::string& path)
{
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

std::optional<int64_t> parseInt(std::string_view s)
{
    // Eighteen digits at most keep v * 10 within int64_t; signs are refused, so results are never
    // negative.
    if (s.empty() || s.size() > 18) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<std::pair<int64_t, std::string>> idAndExtension(const std::string& file)
{
    // Splits at the first dot: "12.tar.gz" gives (12, "tar.gz"); with no dot, substr up to npos
    // takes the whole name as the number.
    auto dot = file.find('.');
    auto id = parseInt(std::string_view(file).substr(0, dot));
    if (!id) return std::nullopt;
    return std::make_pair(*id, dot == std::string::npos ? std::string() : file.substr(dot + 1));
}

bool safeName(const std::string& name)
{
    // Only letters, digits, '.', '_' and '-' pass, so no slash can appear; a leading dot or any
    // ".." such as "a..b" is refused.
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return name.find("..") == std::string::npos;
}

std::string mimeFor(const std::string& name)
{
    // Suffixes match case-sensitively: "clip.TS" falls through to application/octet-stream.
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

std::string timezoneName(int offsetMinutes)
{
    if (offsetMinutes == 0) return "UTC";
    if (offsetMinutes % 60 == 0) {
        // POSIX zone names count the other way round: Etc/GMT-2 is two hours east.
        int h = offsetMinutes / 60;
        return std::string("Etc/GMT") + (h > 0 ? "-" : "+") + std::to_string(h > 0 ? h : -h);
    }
    char buf[32];
    // Offsets that are not whole hours go out literally: 330 gives "UTC+05:30", -90 gives
    // "UTC-01:30".
    int m = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', m / 60, m % 60);
    return buf;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement containing `from` is not
    // rescanned: replacing "a" with "aa" in "aa" gives "aaaa".
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

int64_t unixNow()
{
    // Whole seconds since the Unix epoch by the system clock, truncated by duration_cast.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace provsim
