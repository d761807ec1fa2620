/*
 * Turns the provider-sim argument list into ServerOptions and supplies the help text.
 * parseCommandLine walks the arguments once. Three flags are handled inline. Every other option is
 * looked up in a map from option name to a setter closure, which checks the text and writes
 * straight into the ServerOptions held by the caller's CommandLine. A value comes either as the
 * next argument or after '=' in the same argument. The first unknown option or failing setter ends
 * parsing with a message, an empty string means success, and options applied before the failure
 * stay applied.
 */
#include "options.h"

#include <charconv>
#include <functional>
#include <map>

namespace provsim {

namespace {

bool toInt(const std::string& s, long long& out)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // Both checks are needed. ec alone would accept "12x" with out set to 12, so the whole text
    // must be consumed. from_chars also takes no leading '+' or spaces, and reports values beyond
    // long long as an error.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// The bracketed defaults are plain text. Nothing here reads them, so a default set elsewhere does
// not change this output.
std::string helpText()
{
    return R"(provider-sim — a local stand-in for the device backend, an IPTV provider panel
and the movie database, for tests and demos. Answers on one loopback port.

Usage: provider-sim [options]

Server
  --host ADDR          loopback address to listen on (127.0.0.1, ::1, localhost);
                       other addresses are refused                [127.0.0.1]
  --port N             port; 0 picks a free one                    [0]
  --threads N          worker threads (a hanging request holds one) [48]
  --media DIR          folder with clip.ts, clip.mp4, clip.srt and hls/ (made by
                       scripts/make-media); stream requests answer 404 without it

Catalogue (generated, deterministic for a seed)
  --seed N             seed of every generated value               [1]
  --channels N         live channels                               [40]
  --movies N           movies                                      [60]
  --series N           series (each 1-4 seasons of 2-8 episodes)   [20]
  --epg-days N         past days of programme guide and archive    [3]
  --tz-offset MIN      panel time zone, minutes east of UTC         [120]
  --guide-channels N   channels in the XMLTV guide (may exceed --channels,
                       for benchmarks; generated while it is sent) [--channels]
  --guide-days N       past days in the XMLTV guide                [--epg-days]
  --channel-names L    names of the first channels, "|" between them (UTF-8, any
                       script: names that need fonts beyond Latin)

Provider account
  --username NAME      account user name                           [demo]
  --password PASS      account password                            [demo]
  --exp-date EPOCH     account expiry in Unix seconds, or "none"   [1924992000]
  --account-status S   user_info status text                       [Active]

Device backend
  --api-base PATH      path the backend calls live under            [/api/]
  --alphabet CHARS     the 62-character envelope alphabet
                       [abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789]
  --no-playlists       new devices start without playlists
  --playlist DEF       a playlist new devices start with, "NAME|URL" or
                       "NAME|URL|protected"; repeatable, replaces the two defaults.
                       {base}, {user} and {pass} in URL become this server's
                       address and the account
  --parent-synced      new devices start with their PIN already synced
                       (otherwise the player is asked to send it)

Movie database
  --tmdb-key KEY       the api_key the movie-database paths accept [sim-tmdb-key]

  --help               this text

Once listening, exactly one line "listening http://HOST:PORT" goes to stdout.
SIGTERM or SIGINT stops the server cleanly.

Addresses (BASE = http://HOST:PORT)
  POST BASE/api/authenticate, /api/playlists, /api/playlists/delete,
       /api/parent-control/update        {"data": envelope} both ways as the player
                                         sends it; a new device gets two playlists:
                                         the account as an Xtream Codes URL and the
                                         M3U export below
  GET  /player_api.php?username=&password=[&action=...]
       login; get_live_categories, get_vod_categories, get_series_categories,
       get_live_streams, get_vod_streams, get_series (each with optional
       category_id), get_vod_info&vod_id=, get_series_info&series_id=,
       get_short_epg&stream_id=[&limit=], get_simple_data_table&stream_id=
  GET  /get.php?username=&password=&type=m3u_plus|m3u[&output=ts|m3u8]
       /m3u/USER/PASS/tv.m3u, /playlist/USER/PASS/m3u_plus   M3U export; m3u_plus
                                         names the XMLTV guide in its header
       /m3u/USER/PASS/plain.m3u          live channels only, shaped like lists found
                                         in the wild: CRLF, no tvg-name or
                                         group-title, #EXTVLCOPT lines
       /m3u/USER/PASS/real.m3u           stream headers (directive and |suffix)
                                         and catch-up attributes of every scheme
  GET  /xmltv.php?username=&password=, /epg/USER/PASS/guide.xml[.gz]
                                         XMLTV guide (plain, or gzip file)
  GET  /live/USER/PASS/ID.ts|.m3u8, /USER/PASS/ID    live: the clip looped as one
                                         endless stream at its own pace; .m3u8 a
                                         sliding window over /hls/live/SEQ.ts
  GET  /movie/USER/PASS/ID.EXT, /series/USER/PASS/ID.EXT,
       /timeshift/USER/PASS/MIN/START/ID.ts|.m3u8,
       /streaming/timeshift.php?username=&password=&stream=&start=&duration=
       /archive/USER/PASS/ID/START-DUR.ts, /live/USER/PASS/ID.ts?utc=START,
       /flu/ID/timeshift_abs-START.ts           catch-up media of the M3U schemes
  GET  /guarded/USER/PASS/ID.ts, /flu/ID/mpegts live; guarded needs the playlist's
                                         User-Agent and Referer (else 403)
       /hls/FILE, /media/FILE                   media files, byte ranges honoured
  GET  /img/KIND/KEY.png                        generated posters, logos, covers
  GET  /tmdb/3/movie/ID/credits?api_key=, /tmdb/3/person/ID/movie_credits?api_key=
       /tmdb-img/t/p/SIZE/FILE                  movie-database API and pictures

Test control
  GET  /_sim/info                 addresses, account, counts, alphabet, keys
  POST /_sim/fault                {"match": "substring of path+query", "mode": MODE,
                                   "ms": 1500, "status": 500, "times": 1, "method": "GET"}
       MODE: delay (wait ms, then answer), hang (hold the request without answer for
       ms, at most 120000, then 504), status (answer with status), malformed (PHP
       warning before half the body), truncated (first half of the body, complete
       HTTP), cut (announce the full length, send half, drop the connection),
       cut-after (answer normally, drop the connection ms after the request came;
       cuts a live stream that is playing), wrong-shape (an object where a list
       belongs and the reverse), empty (200 with no body), bad-envelope (a backend
       reply whose data does not decode).
       times: how many matching requests it affects; -1 until reset.
  GET  /_sim/faults               faults still active
  POST /_sim/reset                clears faults and the log, releases delayed and
                                  hanging requests and ends open live streams;
                                  {"devices": true} (or ?devices=1) also forgets
                                  every device, {"log": false} keeps the log
  GET  /_sim/log[?since=SEQ][&match=TEXT]   requests received: seq, method, target,
                                  status, fault, range, decoded backend envelope
  GET  /_sim/devices, GET /_sim/device?id=ID   device state
  POST /_sim/device               {"device_id", "playlists": [{"name", "url",
                                   "is_protected", "type"}], "parent_synced", "pin",
                                   "mac_address", "device_key"} creates or replaces one
)";
}

// Options are applied in the order given, so a repeated option keeps its last value, except
// --playlist, which accumulates. --help only sets a flag and parsing goes on, so a bad option
// after it is still reported.
std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& out)
{
    ServerOptions& o = out.server;
    // Tells the --playlist setter whether the default playlists are still in o.playlists and must
    // be dropped before the first entry given on the command line.
    bool playlistsGiven = false;

    using Setter = std::function<std::string(const std::string&)>;
    // Builds a range-checked setter for any integer field. The closure holds the field by
    // reference, which stays valid because the map and its closures die with this call while o
    // belongs to the caller.
    auto intSetter = [](auto& target, long long lo, long long hi) -> Setter {
        return [&target, lo, hi](const std::string& v) -> std::string {
            long long n = 0;
            // Example: --threads 2 fails with "expects a whole number from 4 to 1024", and so does
            // --threads 4.5, because toInt rejects the fraction.
            if (!toInt(v, n) || n < lo || n > hi) {
                return "expects a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
            }
            // The target type is deduced from the bound field, so the same lambda serves every
            // integer field it is given.
            target = static_cast<std::remove_reference_t<decltype(target)>>(n);
            return {};
        };
    };
    // Refuses an empty value unless allowEmpty is set. No use below sets it, so for example
    // --password= is an error.
    auto textSetter = [](std::string& target, bool allowEmpty = false) -> Setter {
        return [&target, allowEmpty](const std::string& v) -> std::string {
            if (v.empty() && !allowEmpty) return "expects a value";
            target = v;
            return {};
        };
    };

    // Options that take a value, keyed by their exact spelling once any "=value" part has been cut
    // off.
    std::map<std::string, Setter> valued = {
        {"--host", textSetter(o.host)},
        {"--port", intSetter(o.port, 0, 65535)},
        {"--threads", intSetter(o.threads, 4, 1024)},
        {"--media", textSetter(o.mediaDir)},
        {"--seed",
         [&o](const std::string& v) -> std::string {
             long long n = 0;
             // The only limit is what long long holds. Negative values are refused before the cast
             // to uint64_t.
             if (!toInt(v, n) || n < 0) return "expects a whole number of 0 or more";
             o.catalog.seed = static_cast<uint64_t>(n);
             return {};
         }},
        {"--channels", intSetter(o.catalog.channels, 0, 2000000)},
        {"--movies", intSetter(o.catalog.movies, 0, 2000000)},
        {"--series", intSetter(o.catalog.series, 0, 1000000)},
        {"--epg-days", intSetter(o.catalog.epgDays, 0, 30)},
        {"--tz-offset", intSetter(o.catalog.tzOffsetMinutes, -720, 840)},
        {"--channel-names",
         [&o](const std::string& v) -> std::string {
             // A repeated --channel-names replaces the earlier list instead of adding to it.
             o.catalog.channelNames.clear();
             size_t from = 0;
             // Using from <= size lets an empty last piece be seen. "A|" splits into "A" and ""
             // and is refused, as are "|A", "A||B" and an empty value.
             while (from <= v.size()) {
                 const size_t bar = v.find('|', from);
                 const std::string name = v.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
                 if (name.empty()) return "expects names separated by |, none empty";
                 o.catalog.channelNames.push_back(name);
                 if (bar == std::string::npos) break;
                 from = bar + 1;
             }
             return {};
         }},
        {"--username", textSetter(o.username)},
        {"--password", textSetter(o.password)},
        {"--exp-date",
         [&o](const std::string& v) -> std::string {
             long long n = 0;
             // "none" stores an empty expDate. Any other value must be a non-negative whole number
             // and is stored as the text given, so "0100" stays "0100".
             if (v == "none")
                 o.expDate.clear();
             else if (toInt(v, n) && n >= 0)
                 o.expDate = v;
             else
                 return "expects Unix seconds or \"none\"";
             return {};
         }},
        {"--account-status", textSetter(o.accountStatus)},
        {"--api-base",
         [&o](const std::string& v) -> std::string {
             // Only the leading slash is checked, and no trailing slash is added, so "/v2" is
             // stored as given.
             if (v.empty() || v[0] != '/') return "expects a path starting with /";
             o.apiBase = v;
             return {};
         }},
        {"--alphabet",
         [&o](const std::string& v) -> std::string {
             // Envelope::checkAlphabet decides what a valid alphabet is. Its message is passed on
             // after the option name.
             if (auto why = Envelope::checkAlphabet(v); !why.empty()) return why;
             o.alphabet = v;
             return {};
         }},
        {"--playlist",
         [&](const std::string& v) -> std::string {
             auto bar = v.find('|');
             // The name must be non-empty and something must follow the first bar. The name
             // therefore never holds '|', while the URL may.
             if (bar == std::string::npos || bar == 0 || bar + 1 >= v.size()) return "expects NAME|URL[|protected]";
             PlaylistSpec p;
             p.name = v.substr(0, bar);
             std::string rest = v.substr(bar + 1);
             auto bar2 = rest.rfind('|');
             if (bar2 != std::string::npos && rest.substr(bar2 + 1) == "protected") {
                 p.isProtected = true;
                 rest = rest.substr(0, bar2);
             }
             // "News||protected" leaves an empty URL once the flag is removed, and is refused.
             if (rest.empty()) return "expects NAME|URL[|protected]";
             p.url = rest;
             // The first --playlist, unless --no-playlists came before it, discards the defaults.
             // Later ones append.
             if (!playlistsGiven) o.playlists.clear();
             playlistsGiven = true;
             o.playlists.push_back(std::move(p));
             return {};
         }},
        {"--tmdb-key", textSetter(o.tmdbKey)},
        {"--guide-channels", intSetter(o.guideChannels, 0, 2000000)},
        {"--guide-days", intSetter(o.guideDays, 0, 30)},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // -h is the only short form accepted.
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        // Marks the playlists as given, so a later --playlist appends to the empty list instead of
        // clearing again.
        if (arg == "--no-playlists") {
            o.playlists.clear();
            playlistsGiven = true;
            continue;
        }
        if (arg == "--parent-synced") {
            o.parentSynced = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Only arguments starting with "--" are split, at the first '='. So --password=a=b gives
        // the value "a=b". --parent-synced=1 is looked up as "--parent-synced", which is not in
        // the map, and is reported as unknown.
        if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        auto it = valued.find(arg);
        if (it == valued.end()) return "unknown option " + arg + " (see --help)";
        if (!inlineValue) {
            // A value-taking option with no argument after it is an error. Otherwise the next
            // argument is always taken, even one starting with "--", so "--host --port" sets host
            // to "--port".
            if (i + 1 >= args.size()) return arg + " expects a value";
            value = args[++i];
        }
        // Setter messages are prefixed with the option name, e.g. "--port: expects a whole number
        // from 0 to 65535".
        if (auto why = it->second(value); !why.empty()) return arg + ": " + why;
    }
    return {};
}

}  // namespace provsim
