/*
 * Reads media files once and caches them, wraps them as file replies, and fills the placeholders
 * in playlist addresses.
 */
#include "sim_state.h"

#include <fstream>
#include <sstream>

namespace provsim {

Body SimState::mediaFile(const std::string& rel)
{
    if (opt.mediaDir.empty()) return nullptr;
    // The lock covers both the lookup and the read, so concurrent requests for one file read it
    // from disk only once.
    std::lock_guard lock(fileMutex_);
    auto it = files_.find(rel);
    if (it != files_.end()) return it->second;
    std::ifstream in(opt.mediaDir + "/" + rel, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    Body b = makeBody(ss.str());
    files_.emplace(rel, b);
    return b;
}

Reply SimState::fileReply(const std::string& rel)
{
    Body b = mediaFile(rel);
    if (!b) return textReply(404, "media file not available: " + rel + "\n");
    Reply r;
    r.type = mimeFor(rel);
    r.body = std::move(b);
    r.file = true;
    r.headers.emplace("Accept-Ranges", "bytes");
    return r;
}

std::string SimState::expand(const std::string& url) const
{
    return replaceAll(replaceAll(replaceAll(url, "{base}", base), "{user}", opt.username), "{pass}", opt.password);
}

}  // namespace provsim
