#include "engine/engine_teardown.h"

#include <mpv/client.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace engine {
namespace {

struct Books {
    std::mutex mutex;
    std::condition_variable changed;
    int pending = 0;
    std::uint64_t ended = 0;
    std::function<void()> probe;
};

// Never destroyed: a worker may still be ending a stuck core while the process exits,
// and it must find its books intact then.
Books& books()
{
    static Books* instance = new Books;
    return *instance;
}

}  // namespace

void retireHandle(mpv_handle* handle, Teardown how)
{
    if (!handle) return;
    if (how == Teardown::QuitAndDestroy) {
        // Queued to the core at once, without waiting for it: the core starts coming down
        // (its video chain first) before a video item frees its render context, which
        // would otherwise wait on the core to take the video output down.
        const char* quit[] = {"quit", nullptr};
        mpv_command_async(handle, 0, quit);
    }
    Books& b = books();
    std::function<void()> probe;
    {
        std::lock_guard lock(b.mutex);
        ++b.pending;
        probe = b.probe;
    }
    // One thread per handle: a core stuck in its network layer must not hold up the
    // teardown of the next one. Disposals are rare (a screen closing), so this is cheap.
    const auto finish = [&b] {
        std::lock_guard lock(b.mutex);
        --b.pending;
        ++b.ended;
        b.changed.notify_all();
    };
    try {
        std::thread([handle, finish, probe] {
            if (probe) probe();
            mpv_destroy(handle);
            finish();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: end it here rather than leak a running core.
        mpv_destroy(handle);
        finish();
    }
}

StartHold::StartHold()
{
    Books& b = books();
    std::lock_guard lock(b.mutex);
    ++b.pending;
}

StartHold::~StartHold()
{
    Books& b = books();
    std::lock_guard lock(b.mutex);
    --b.pending;
    b.changed.notify_all();
}

void setTeardownProbe(std::function<void()> probe)
{
    Books& b = books();
    std::lock_guard lock(b.mutex);
    b.probe = std::move(probe);
}

TeardownStats teardownStats()
{
    Books& b = books();
    std::lock_guard lock(b.mutex);
    return {b.pending, b.ended};
}

bool waitForTeardowns(std::chrono::milliseconds timeout)
{
    Books& b = books();
    std::unique_lock lock(b.mutex);
    return b.changed.wait_for(lock, timeout, [&b] { return b.pending == 0; });
}

}  // namespace engine
