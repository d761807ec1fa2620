/*
 * Answers where a channel's programmes fall in time, using binary searches over a list sorted by
 * start. It also lays their blocks across a range and picks what Enter does on one. A bounded look
 * back of kLookBack entries finds programmes that start earlier but still run into a given time.
 * layoutBlocks builds on firstFrom and showsFrom, so all of these functions assume the same start
 * order.
 */
#include "ui/live/guide_layout.h"

#include <algorithm>

namespace guide {

namespace {

// True when the programme ends after `from`, or when it has no length (stop at or before start)
// and starts at or after `from`. A programme of 20–30 shows from 25; one of 30–30 shows from 25
// but not from 31.
bool showsFrom(const Programme& p, qint64 from)
{
    return p.stop > from || (p.stop <= p.start && p.start >= from);
}

// Index of the first programme starting after `t`.
std::size_t upperByStart(Programmes programmes, qint64 t)
{
    // Counts the programmes whose start is at or before `t`. With starts 10, 20, 30 and t = 20,
    // the result is 2.
    return std::size_t(std::upper_bound(programmes.begin(), programmes.end(), t,
                                        [](qint64 v, const Programme& p) { return v < p.start; }) -
                       programmes.begin());
}

}  // namespace

std::size_t firstFrom(Programmes programmes, qint64 from)
{
    // Programmes starting at or before `from` can still run into it; only a few before the
    // place by start can (overlaps are rare and short), so the look back is bounded.
    std::size_t at = upperByStart(programmes, from);
    // Stays at `at` when none of the looked-back programmes shows. Lower indexes found further
    // back replace it.
    std::size_t first = at;
    // Walking back, the lowest index that still shows wins. With starts 10, 20, 30, stops 20, 30,
    // 40 and from = 25: the start of the search is 2, index 1 (stop 30) shows and index 0 (stop
    // 20) does not, so the result is 1.
    for (int back = 0; back < kLookBack && at > 0; ++back) {
        --at;
        if (showsFrom(programmes[at], from)) first = at;
    }
    while (first < programmes.size() && !showsFrom(programmes[first], from)) ++first;
    return first;
}

int programmeAt(Programmes programmes, qint64 t)
{
    std::size_t at = upperByStart(programmes, t);
    // Walking back from the place by start, the first hit has the latest start. Overlaps further
    // back than kLookBack are not found.
    for (int back = 0; back < kLookBack && at > 0; ++back) {
        --at;
        const Programme& p = programmes[at];
        if (p.start <= t && t < p.stop) return int(at);
    }
    return -1;
}

int firstAfter(Programmes programmes, qint64 t)
{
    const std::size_t at = upperByStart(programmes, t);
    return at < programmes.size() ? int(at) : -1;
}

int lastBefore(Programmes programmes, qint64 t)
{
    // lower_bound finds the first start at or after `t`, and the entry before it is the last that
    // starts earlier. With starts 10, 20, 30 and t = 20, the result is 0.
    const auto it = std::lower_bound(programmes.begin(), programmes.end(), t,
                                     [](const Programme& p, qint64 v) { return p.start < v; });
    return it == programmes.begin() ? -1 : int(it - programmes.begin()) - 1;
}

std::vector<Block> layoutBlocks(Programmes programmes, qint64 from, qint64 to, double unitsPerSecond, double minWidth)
{
    std::vector<Block> blocks;
    if (to <= from) return blocks;
    // The range's full width in the caller's unit, which is 1.0 when unitsPerSecond is 1/(to -
    // from).
    const double rangeWidth = double(to - from) * unitsPerSecond;
    double end = 0;  // where the previous block ends
    for (std::size_t i = firstFrom(programmes, from); i < programmes.size(); ++i) {
        const Programme& p = programmes[i];
        if (p.start >= to) break;
        if (!showsFrom(p, from)) continue;
        const double left = double(std::max(p.start, from) - from) * unitsPerSecond;
        // The stop is held no earlier than the start, so a programme whose stop precedes its start
        // gets zero width and then minWidth.
        const double right = double(std::min(std::max(p.stop, p.start), to) - from) * unitsPerSecond;
        Block b;
        b.index = int(i);
        // Pushing the left edge to the previous end keeps overlaps apart. With from 0,
        // unitsPerSecond 1, programme 0–50 and then 40–60: the second block gets x 50 and width
        // 10.
        b.x = std::max(left, end);
        b.width = std::max(right - b.x, minWidth);
        // With to 100 and minWidth 5, a zero-length programme at 98 gets x 98 and width 5. It
        // overflows, so x moves to 95.
        if (b.x + b.width > rangeWidth) {
            // A sliver at the right edge stays inside the range.
            b.x = std::max(0.0, rangeWidth - b.width);
        }
        end = std::max(end, b.x + b.width);
        blocks.push_back(b);
    }
    return blocks;
}

EnterAction enterAction(bool hasProgramme, qint64 start, qint64 stop, qint64 now, bool archive)
{
    if (!hasProgramme) return EnterAction::play;
    if (start <= now && now < stop) return EnterAction::play;
    // Only reached once the programme is not on air. A programme whose stop is at or before now
    // counts as over, including a zero-length one at now.
    if (stop <= now && start <= now) return archive ? EnterAction::catchUp : EnterAction::details;
    return EnterAction::details;
}

}  // namespace guide
