#pragma once
// The TV guide's arithmetic, free of Qt objects: where a channel's programmes lie in a
// time range (a binary search over the programmes the guide already holds, sorted by
// start), how their blocks are laid out across the range, and what Enter does on one.
#include <QtGlobal>

#include <span>
#include <vector>

#include "catalog/xmltv_guide.h"

namespace guide {

using Programme = tavlo::xmltv::Guide::Programme;
using Programmes = std::span<const Programme>;

// Overlapping programmes are looked for this far back from a time's place by start.
inline constexpr int kLookBack = 8;

// The first programme that can show from `from` on: its stop lies after `from` (or it is a
// zero-length programme at `from` or later). programmes.size() when none.
std::size_t firstFrom(Programmes programmes, qint64 from);
// The programme on at `t` (start <= t < stop, the latest start among overlapping ones), or -1.
int programmeAt(Programmes programmes, qint64 t);
// The first programme starting after `t`, or -1.
int firstAfter(Programmes programmes, qint64 t);
// The last programme starting before `t`, or -1.
int lastBefore(Programmes programmes, qint64 t);

// One programme's block in a range: its index in the channel's list, its left edge and
// width in the caller's unit (pixels, or fractions of the range with unitsPerSecond = 1/span).
struct Block {
    int index = 0;
    double x = 0;
    double width = 0;
    bool operator==(const Block&) const = default;
};
// The blocks of the programmes overlapping [from, to): a block is cut at the range's edges
// and starts no earlier than the previous block's end (overlapping programmes do not draw
// over each other); a programme of no length, or one wholly covered by the previous one,
// still gets `minWidth`, so it can be seen and focused. Gaps stay empty.
std::vector<Block> layoutBlocks(Programmes programmes, qint64 from, qint64 to, double unitsPerSecond, double minWidth);

// What Enter does on a programme.
enum class EnterAction {
    play,     // on air (or no programme): the channel plays
    catchUp,  // over, on a channel with an archive: the programme plays from the archive
    details,  // still to come, or over without an archive: its details show
};
EnterAction enterAction(bool hasProgramme, qint64 start, qint64 stop, qint64 now, bool archive);

// `t` rounded down to a half hour.
inline qint64 floorHalfHour(qint64 t)
{
    const qint64 r = t % 1800;
    return t - (r < 0 ? r + 1800 : r);
}

}  // namespace guide
