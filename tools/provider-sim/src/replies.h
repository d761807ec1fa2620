// Serialises the catalogue into the replies a provider panel and the movie
// database give: player API JSON in the panels' PHP style, M3U exports, and the
// movie-database credits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "catalog.h"

namespace provsim {

// Where generated links point: this server's address and the account in use.
struct Links {
    std::string base;  // "http://127.0.0.1:PORT", no trailing slash
    std::string username;
    std::string password;

    std::string image(std::string_view kind, std::string_view key) const;
    // The XMLTV guide: plain through the panel script, and as a gzip file.
    std::string guide() const;
    std::string gzipGuide() const;
};

// Percent-encodes all but letters, digits and "-._~".
std::string percentEncode(std::string_view text);

struct AccountInfo {
    std::string username;
    std::string password;
    std::string status = "Active";
    std::string expDate;  // Unix seconds as text; empty: null
    int maxConnections = 2;
};

struct ServerClock {
    int64_t now = 0;
    int tzOffsetMinutes = 0;
    std::string timezoneName;
};

std::string loginReply(const AccountInfo& account, const Links& links, const std::string& host, int port,
                       const ServerClock& clock);
std::string failedLoginReply();

std::string categoriesReply(const Catalog& c, Section s);
// categoryIndex -1 lists every item of the section.
std::string liveStreamsReply(const Catalog& c, const Links& links, int categoryIndex);
std::string vodStreamsReply(const Catalog& c, const Links& links, int categoryIndex);
std::string seriesReply(const Catalog& c, const Links& links, int categoryIndex);

std::string vodInfoReply(const Catalog& c, const Links& links, int movieIndex);
std::string unknownVodInfoReply();
std::string seriesInfoReply(const Catalog& c, const Links& links, int seriesIndex);
std::string unknownSeriesInfoReply();

// How many days after today the full guide reaches.
inline constexpr int kGuideDaysAhead = 2;

// Programme guide: the next `limit` programmes from now (the one on air first),
// and the whole guide — the past epgDays days, today and the kGuideDaysAhead
// days after, in the panel's local days — with archive and now-playing flags.
std::string shortEpgReply(const Catalog& c, int channelIndex, int64_t now, int limit);
std::string simpleDataTableReply(const Catalog& c, int channelIndex, int64_t now);
std::string emptyEpgReply();
// The start of the panel's local day that `t` falls in, in Unix seconds.
int64_t startOfLocalDay(int64_t t, int tzOffsetMinutes);
// The span of the full guide: `pastDays` local days before today's, to the end of
// the kGuideDaysAhead-th day after it.
std::pair<int64_t, int64_t> guideWindow(const Catalog& c, int64_t now, int pastDays);

enum class M3uOutput { Ts, Hls };
// The panel's export; the m3u_plus kind names the XMLTV guide in its header.
std::string m3uExport(const Catalog& c, const Links& links, bool plus, M3uOutput output);
// Live channels in the shape of lists found in the wild: CRLF line ends, only
// tvg-id and tvg-logo, #EXTVLCOPT lines between some entries and their address.
std::string m3uPlainExport(const Catalog& c, const Links& links);

// The User-Agent and Referer the guarded channels insist on (403 without both).
inline constexpr const char* kGuardedUserAgent = "SimBox/2.1 (Linux; Guarded, like Gecko)";
std::string guardedReferer(const Links& links);

// /m3u/USER/PASS/real.m3u: channels as public lists announce stream options and archives.
// Entry order (each uses a channel with a guide, in catalogue order):
//  0 "Guarded Directive"  #EXTVLCOPT user agent before #EXTINF, referrer after it
//  1 "Guarded Suffix"     the address with "|User-Agent=…&Referer=…" (percent-encoded)
//  2..6 "Archive default|append|shift|flussonic|xc"  catchup="…" on the entry; default's
//       catchup-source is BASE/archive/USER/PASS/ID/{utc}-{duration}.ts?lutc={lutc}
//  7 "Archive unknown"    catchup="vod-magic": no archive
//  8 the guide's display name in other case and spacing, no tvg-id: matched by name
//  9 "Shifted Guide"      tvg-shift="-1.5"
// The header says catchup-days="3" for every entry.
std::string m3uRealWorldExport(const Catalog& c, const Links& links);

std::string tmdbMovieCredits(const Catalog& c, int movieIndex);
std::string tmdbPersonCredits(const Catalog& c, int64_t personId);
std::string tmdbInvalidKey();
std::string tmdbNotFound();

}  // namespace provsim
