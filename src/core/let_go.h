#pragma once
// Letting go of a large catalogue list away from the UI thread.
#include <QThreadPool>
#include <QtGlobal>

#include <utility>

namespace tavlo {

// Lists from this size on end on a worker when their last holder lets go.
inline constexpr qsizetype kLetGoInBackgroundFrom = 20000;

// Takes `list` (an implicitly shared Qt list of shared records). When this was its last
// holder and it is large, it ends on a worker: ending it drops a reference to every record
// (an atomic decrement each, and the records no other list keeps), a few milliseconds of
// the UI thread at 200 000 records. A list someone else still holds only loses this
// reference here.
template <class List>
void letGoInBackground(List list)
{
    if (list.size() < kLetGoInBackgroundFrom || !list.isDetached()) return;
    QThreadPool::globalInstance()->start([list = std::move(list)]() mutable { list = List(); });
}

// Hands `list` to letGoInBackground when the scope ends, whichever way it ends: for a
// callback that holds a copy of the list it worked on and may be its last holder by then.
template <class List>
class LetGoOnExit {
public:
    explicit LetGoOnExit(List& list) : list_(list) {}
    ~LetGoOnExit() { letGoInBackground(std::exchange(list_, List())); }
    LetGoOnExit(const LetGoOnExit&) = delete;
    LetGoOnExit& operator=(const LetGoOnExit&) = delete;

private:
    List& list_;
};

}  // namespace tavlo
