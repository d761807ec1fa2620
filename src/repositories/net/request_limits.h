#pragma once
// What each kind of request may take: how long it may go without a byte (idle), how long it
// may take in all (total), and how large its body may grow (maxBytes). The one table of
// these figures is in request_limits.cpp.
#include <QString>
#include <QtGlobal>

#include <chrono>

namespace net {

enum class RequestKind {
    Backend,        // the maker's backend: authentication, playlist edits, PIN
    Login,          // the Xtream Codes login (player API without an action)
    CatalogueList,  // category, movie, series and channel lists; the M3U playlist
    Details,        // one movie's or series' details, one channel's programme table
    Guide,          // an M3U playlist's XMLTV guide (streamed, never held whole)
    MovieDatabase,  // cast and filmography lookups
    Picture,        // logos, posters, backdrops, portraits
};
inline constexpr int kRequestKinds = 7;

struct Limits {
    std::chrono::milliseconds idle{0};   // no byte for this long ends the request
    std::chrono::milliseconds total{0};  // the whole request, from its start to its last byte
    qint64 maxBytes = 0;                 // a larger body ends the request
};

// The table's row for a kind.
Limits defaultLimits(RequestKind kind);
// "backend", "login", "catalogue list", … (for error texts).
QString kindName(RequestKind kind);

}  // namespace net
