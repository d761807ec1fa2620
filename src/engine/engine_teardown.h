#pragma once
// Ending engine handles off the calling thread.
//
// mpv_command("quit") and mpv_destroy wait for the engine core: a core that is still
// opening a stream against a server that does not answer can hold them (until the network
// layer gives up), and destroying the core's last handle waits for the whole core to end
// (tens of milliseconds at best). The UI thread (a disposed player) and the render thread
// (a video item letting go of its client reference) must not wait for that, so they hand
// the handle over here and return at once; a worker thread owns the handle from then on
// and destroys it.
#include <chrono>
#include <cstdint>
#include <functional>

struct mpv_handle;

namespace engine {

enum class Teardown {
    // The player's own handle: "quit" is queued to the core right away (not waited for),
    // so the core comes down even while another client (a video item's) still holds it;
    // then mpv_destroy on the worker.
    QuitAndDestroy,
    // An extra client reference: mpv_destroy only. When it is the last one, the core
    // ends with it.
    Destroy,
};

// Hands `handle` to a worker that ends it as asked. The caller must not touch the handle
// again. Whatever the caller needed from it (its wakeup callback cleared, its render
// context freed) must be done before.
void retireHandle(mpv_handle* handle, Teardown how);

struct TeardownStats {
    int pending = 0;          // handed over (or still starting), not ended yet
    std::uint64_t ended = 0;  // ended since the process started
};
TeardownStats teardownStats();

// Held by a worker while it creates a core: until it is dropped, the start counts as a
// pending teardown, so the program's way out also waits for a core still starting (which
// is then handed to its player or, when nobody takes it, retired before the hold ends).
class StartHold {
public:
    StartHold();
    ~StartHold();
    StartHold(const StartHold&) = delete;
    StartHold& operator=(const StartHold&) = delete;
};

// Waits up to `timeout` for every handle handed over so far to be ended. True when none
// is left. The program calls it on its way out; a core stuck past the wait is left to the
// process's end.
bool waitForTeardowns(std::chrono::milliseconds timeout);

// Tests: called on the worker, before the handle is ended, for every handle handed over
// from now on (an empty function removes it).
void setTeardownProbe(std::function<void()> probe);

}  // namespace engine
