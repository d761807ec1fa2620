// One answer of the simulator before faults are applied and it is handed to the
// HTTP layer, and the small helpers every API surface uses to build one.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace provsim {

using Body = std::shared_ptr<const std::string>;

inline Body makeBody(std::string s)
{
    return std::make_shared<const std::string>(std::move(s));
}

// What a body produced while it is sent may ask of the exchange carrying it.
class StreamControl {
public:
    virtual ~StreamControl() = default;
    // Waits up to ms. False when the body must end now: the simulator is reset or
    // stopping, or a fault's time is up.
    virtual bool pause(int ms) = 0;
};

// A body produced while it is sent, in chunks of unknown total length: a live
// stream that never ends, or a document too big to build first.
class BodySource {
public:
    virtual ~BodySource() = default;
    // Appends the next piece of the body to `out` (waiting through `control` when
    // nothing is due yet). False once there is nothing more: the body is complete,
    // unless the control asked it to end.
    virtual bool next(std::string& out, StreamControl& control) = 0;
};

struct Reply {
    int status = 200;
    std::string type = "application/json";
    Body body;
    httplib::Headers headers;
    bool file = false;  // stream or picture: byte ranges honoured, never compressed
    // Set when the body is produced while sending; makes the source for this
    // exchange. `body` then holds a finite stand-in for faults that rewrite
    // bodies (one pass of a live stream), or stays empty and is built from the
    // source when such a fault needs it.
    std::function<std::unique_ptr<BodySource>()> stream;
    bool endless = false;  // the stream ends only when the client leaves, on reset or shutdown
};

// What the log records beside the request line.
struct Note {
    std::string envelope;
    std::string note;
};

Reply jsonReply(std::string s, int status = 200);
Reply jsonReply(Body b);
Reply textReply(int status, std::string s, std::string type = "text/plain");
// A web server's plain error page.
Reply htmlError(int status);
// The device backend's refusal: {"status": false, "message": …}.
Reply backendError(int status, const std::string& message);

const char* reasonPhrase(int status);

std::vector<std::string> splitPath(const std::string& path);
std::optional<int64_t> parseInt(std::string_view s);
// "123.ts" -> (123, "ts"); "123" -> (123, "").
std::optional<std::pair<int64_t, std::string>> idAndExtension(const std::string& file);
// A file name without folders or anything a path could climb out with.
bool safeName(const std::string& name);
std::string mimeFor(const std::string& name);
// A time zone name for an offset in minutes east of UTC ("Etc/GMT-2", "UTC+05:30").
std::string timezoneName(int offsetMinutes);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);
int64_t unixNow();

}  // namespace provsim
