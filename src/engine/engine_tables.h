#pragma once
#include <mpv/client.h>

#include <span>

// Every option and property name the engine player uses, in one place.
namespace engine {

struct EngineOption {
    const char* name;
    const char* value;
};

// Set one by one on every new player, before it starts. Each player is set up the same
// way; no screen chooses options of its own.
std::span<const EngineOption> playerOptions();

// Options that the installed engine may not know. A refusal of one of these does not
// fail the player's set-up; any other refusal does.
bool isOptionalOption(const char* name);

// What every player is additionally set to, for the safety of what it opens: no
// downloader helper, no user scripts or configuration, no input bindings of its own.
std::span<const EngineOption> hardeningOptions();

// The protocols the demuxer may open inside a network stream (HLS segments, keys) and a
// local file. "file" is missing from the network list, so a remote playlist cannot point
// the engine at a file on this machine.
inline constexpr const char* kNetworkDemuxerOptions =
    "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
    "protocol_whitelist=[http,https,tcp,tls,crypto,data,httpproxy]";
inline constexpr const char* kNetworkStreamOptions = "protocol_whitelist=[http,https,tcp,tls,crypto,httpproxy]";
inline constexpr const char* kLocalDemuxerOptions =
    "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
    "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]";
inline constexpr const char* kLocalStreamOptions = "";

// Observed properties. The enum value is the reply user data of the observation.
enum class Prop : unsigned {
    Pause,
    TimePos,
    Duration,
    Playlist,
    Volume,
    Speed,
    CoreIdle,
    PausedForCache,
    DemuxerCacheTime,
    AudioParams,
    AudioBitrate,
    AudioDevice,
    AudioDeviceList,
    VideoOutParams,
    TrackList,
    EofReached,
    IdleActive,
    SubText,
    SecondarySubText,
    Vid,
};

struct ObservedProperty {
    Prop id;
    const char* name;
    mpv_format format;
};

std::span<const ObservedProperty> observedProperties();

// Property and command names used when setting or commanding.
namespace name {
inline constexpr const char* kPause = "pause";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kSid = "sid";
inline constexpr const char* kAid = "aid";
inline constexpr const char* kVid = "vid";
inline constexpr const char* kPlaylistPos = "playlist-pos";
inline constexpr const char* kDemuxerLavfOptions = "demuxer-lavf-o";
inline constexpr const char* kStreamLavfOptions = "stream-lavf-o";
// Warnings too: the demuxer reports an HTTP error status as one (isNetworkLogError).
inline constexpr const char* kLogLevel = "warn";
}  // namespace name

}  // namespace engine
