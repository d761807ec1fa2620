#pragma once
// The stream options and archive attributes of M3U entries, as public playlists write them:
//  - option lines before or after an entry's #EXTINF line:
//      #EXTVLCOPT:http-user-agent=…, #EXTVLCOPT:http-referrer=… (or http-referer),
//      #EXTVLCOPT:http-origin=…, #EXTHTTP:{"Name":"value",…},
//      #KODIPROP:inputstream.adaptive.stream_headers=Name=value&… (values percent-encoded);
//  - an address suffix: "http://host/path|User-Agent=…&Referer=…" (values percent-encoded),
//    which is cut off the address;
//  - the attributes catchup, catchup-days, catchup-source, timeshift, tvg-rec and tvg-shift,
//    on the #EXTM3U header (defaults for every entry) or on the entry.
// Everything becomes HTTP header names and values; no option reaches the engine otherwise.
#include "models/m3u_extras.h"

#include <optional>
#include <string_view>

namespace tavlo::m3u {

// Adds a header, replacing an earlier one of the same name (names compare case-blind).
// Common spellings are written the usual way: user-agent → User-Agent, referrer and
// referer → Referer, origin → Origin.
void setHeader(StreamHeaders& headers, std::string_view name, std::string_view value);

// Reads one line (without its line end) when it is an option line; false otherwise.
// Unknown #EXTVLCOPT/#KODIPROP keys are option lines that add nothing.
bool readOptionLine(std::string_view line, StreamHeaders& headers);
bool isOptionLine(std::string_view line);

// The address without its "|Name=Value&…" suffix; the suffix's pairs go to `headers`.
std::string_view cutAddressSuffix(std::string_view address, StreamHeaders& headers);

// The archive and guide attributes of a directive line (or of the header line).
struct ArchiveAttributes {
    std::optional<std::string_view> catchup, catchupDays, catchupSource, timeshift, tvgRec, tvgShift;
    bool any() const { return catchup || catchupDays || catchupSource || timeshift || tvgRec || tvgShift; }
};
ArchiveAttributes readArchiveAttributes(std::string_view line);

// The channel's archive from the header's and the entry's attributes (the entry's win).
// A mode other than default, append, shift, flussonic (fs, flussonic-hls, flussonic-ts) or
// xc gives no archive; "default" needs a catchup-source. Days alone (catchup-days, timeshift,
// tvg-rec above 0) without a mode mean "shift".
M3UCatchup catchupOf(const ArchiveAttributes& header, const ArchiveAttributes& entry);

// tvg-shift in hours ("2", "-1.5", "+0,5") as seconds; 0 for anything unreadable or beyond
// ±24 hours.
qint32 tvgShiftSeconds(std::string_view hours);

}  // namespace tavlo::m3u
