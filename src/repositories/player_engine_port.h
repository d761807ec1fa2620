#pragma once
// What the player service needs of a running engine player (the libmpv layer implements
// it): position, duration and volume, absolute seeking, and the track lists.
#include <QList>

#include <chrono>

#include "repositories/ui_ports.h"

class PlayerEnginePort {
public:
    virtual ~PlayerEnginePort() = default;
    virtual std::chrono::microseconds position() const = 0;
    virtual std::chrono::microseconds duration() const = 0;
    virtual void seek(std::chrono::microseconds to) = 0;
    // 100 is the stream's own loudness; higher values amplify.
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
    // The engine's lists: the pseudo-tracks "auto" and "no" first, then the media's own.
    virtual QList<EngineTrack> subtitleTracks() const = 0;
    virtual QList<EngineTrack> audioTracks() const = 0;
    virtual EngineTrack selectedSubtitleTrack() const = 0;
    virtual EngineTrack selectedAudioTrack() const = 0;
};
