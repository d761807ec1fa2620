#pragma once
// What the player service needs of a running engine player (the libmpv layer implements
// it): position, duration and volume, absolute seeking, and the track lists. It sits with
// the records, below both the services and the engine, so neither depends on the other.
#include <QList>
#include <QString>

#include <chrono>

// One entry of a track picker: a subtitle or audio track of the running media.
struct EngineTrack {
    QString id;  // "auto", "no" or the engine's track id
    QString title;
    QString language;  // "" when the track names none
    bool operator==(const EngineTrack& o) const { return id == o.id && title == o.title && language == o.language; }
};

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
