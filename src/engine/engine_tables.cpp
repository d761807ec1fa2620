/*
 * Holds the fixed tables every engine player is set up from: general options, hardening options
 * and the properties to observe. The arrays sit in an anonymous namespace and are reached only
 * through the accessors, which return spans over them in declaration order. isOptionalOption tells
 * set-up which refused option names it may tolerate.
 */
#include "engine/engine_tables.h"

#include <cstring>

namespace engine {

namespace {

// The lavf entries carry the network protocol lists, which leave out "file", so a player starts
// out unable to follow a remote playlist to a local file.
constexpr EngineOption kOptions[] = {
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"audio-display", "no"},
    {"network-timeout", "5"},
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"dither", "no"},
    {"correct-downscaling", "no"},
    {"linear-downscaling", "no"},
    {"sigmoid-upscaling", "no"},
    {"hdr-compute-peak", "no"},
    {"subs-fallback", "yes"},
    {"subs-with-matching-audio", "yes"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"demuxer-max-bytes", "67108864"},
    {"demuxer-max-back-bytes", "67108864"},
    // Frames go to the video item through the render interface.
    {"vo", "libmpv"},
    {"demuxer-lavf-o", kNetworkDemuxerOptions},
    {"stream-lavf-o", kNetworkStreamOptions},
    {"sub-ass", "no"},
    // The engine never draws subtitles; the overlay draws "sub-text" itself.
    {"sub-visibility", "no"},
    {"secondary-sub-visibility", "no"},
};

constexpr EngineOption kHardening[] = {
    {"ytdl", "no"},
    {"config", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
};

// Each entry's id becomes the observation's reply user data, so an incoming change is mapped back
// by Prop; the format fixes how its value arrives (flag, double, string or node).
constexpr ObservedProperty kObserved[] = {
    {Prop::Pause, "pause", MPV_FORMAT_FLAG},
    {Prop::TimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {Prop::Duration, "duration", MPV_FORMAT_DOUBLE},
    {Prop::Playlist, "playlist", MPV_FORMAT_NODE},
    {Prop::Volume, "volume", MPV_FORMAT_DOUBLE},
    {Prop::Speed, "speed", MPV_FORMAT_DOUBLE},
    {Prop::CoreIdle, "core-idle", MPV_FORMAT_FLAG},
    {Prop::PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    {Prop::DemuxerCacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE},
    {Prop::AudioParams, "audio-params", MPV_FORMAT_NODE},
    {Prop::AudioBitrate, "audio-bitrate", MPV_FORMAT_DOUBLE},
    {Prop::AudioDevice, "audio-device", MPV_FORMAT_STRING},
    {Prop::AudioDeviceList, "audio-device-list", MPV_FORMAT_NODE},
    {Prop::VideoOutParams, "video-out-params", MPV_FORMAT_NODE},
    {Prop::TrackList, "track-list", MPV_FORMAT_NODE},
    {Prop::EofReached, "eof-reached", MPV_FORMAT_FLAG},
    {Prop::IdleActive, "idle-active", MPV_FORMAT_FLAG},
    {Prop::SubText, "sub-text", MPV_FORMAT_STRING},
    {Prop::SecondarySubText, "secondary-sub-text", MPV_FORMAT_STRING},
    {Prop::Vid, "vid", MPV_FORMAT_STRING},
};

}  // namespace

// The spans view arrays with static storage, so callers may keep them for the program's lifetime.
std::span<const EngineOption> playerOptions()
{
    return kOptions;
}
std::span<const EngineOption> hardeningOptions()
{
    return kHardening;
}
std::span<const ObservedProperty> observedProperties()
{
    return kObserved;
}

// Matching is by exact name through strcmp; for example "subs-fallback" returns true, while "vo"
// returns false, so a refusal of "vo" fails set-up.
bool isOptionalOption(const char* name)
{
    // subs-fallback is not known to engines up to 0.35; the built-in script switches
    // have been renamed between versions, and without them only scripts are missing.
    for (const char* optional : {"subs-fallback", "load-stats-overlay", "load-osd-console", "load-auto-profiles"}) {
        if (std::strcmp(name, optional) == 0) return true;
    }
    return false;
}

}  // namespace engine
