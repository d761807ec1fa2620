/*
 * Default playlists for new devices, and a loopback test for host names and addresses.
 */
#include "server_options.h"

#include <arpa/inet.h>

namespace provsim {

std::vector<PlaylistSpec> ServerOptions::defaultPlaylists()
{
    return {
        {"Sim Xtream", "{base}/get.php?username={user}&password={pass}&type=m3u_plus&output=ts", false, "xc"},
        {"Sim M3U", "{base}/m3u/{user}/{pass}/tv.m3u", false, "general"},
    };
}

bool isLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "::1") return true;
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) return (ntohl(a.s_addr) >> 24) == 127;
    return false;
}

}  // namespace provsim
