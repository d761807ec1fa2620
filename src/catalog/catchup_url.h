#pragma once
// The archive address of a programme of an M3U channel, from the channel's catch-up mode
// and source (see M3UCatchup) — the rules, with an example each, are in docs/architecture.md.
#include "models/m3u_extras.h"

#include <QString>

namespace tavlo {

struct CatchupTimes {
    qint64 start = 0;  // programme start, Unix seconds
    qint64 stop = 0;   // programme end, Unix seconds
    qint64 now = 0;    // the time of the request, Unix seconds
};

// Fills the placeholders of a catch-up template: {utc} {start} ${start} {utcend} {end} ${end}
// {lutc} {now} {timestamp} ${timestamp} {duration} ${duration} {offset} ${offset}, the start's
// {Y} {m} {d} {H} {M} {S} (UTC), {utc:FORMAT}/{start:FORMAT}/{end:FORMAT}/{utcend:FORMAT}
// (Y m d H M S in FORMAT replaced), and {duration:N}/{offset:N} (divided by N seconds). A
// placeholder it cannot fill is left out.
QString fillCatchupTemplate(const QString& text, const CatchupTimes& times);

// The archive address, or "" when the mode is unknown, the live address does not fit the
// mode's rule or the result is not an http(s) address.
QString catchupUrl(const M3UCatchup& catchup, const QString& liveUrl, const CatchupTimes& times);

}  // namespace tavlo
