/*
 * Every field is public, so a test sets the engine's state directly before calling the code under
 * test and reads it back afterwards. The overrides only read or write these fields and append text
 * to log.
 */
#pragma once
// A scripted engine for the player view-model tests: commands change its state at once
// and are logged; tests emit its signals to play the engine's part.
#include <QStringList>

#include "ui/player/playback_engine.h"

class FakeEngine : public PlaybackEngine {
public:
    QStringList log;
    qint64 positionS = 0, durationS = 0;
    double vol = 100.0;
    bool playingNow = false;
    QList<EngineTrack> subs, audios;
    QString subId = "auto", audioId = "auto";
    QString address;
    bool requested = false;

    // Logs "open <url>", adding " (file)" for local files, and marks play as requested without
    // touching playingNow.
    void open(const QString& url, bool local) override
    {
        address = url;
        requested = true;
        log << QString("open %1%2").arg(url, local ? " (file)" : "");
    }
    // Only logged: playingNow stays as the test set it.
    void togglePlay() override { log << "toggle"; }
    void play() override
    {
        requested = true;
        log << "play";
    }
    void pause() override
    {
        // Clears both the play request and the playing flag.
        requested = false;
        playingNow = false;
        log << "pause";
    }
    QString currentAddress() const override { return address; }
    bool playRequested() const override { return requested; }
    void selectSubtitleTrack(const QString& id) override
    {
        subId = id;
        log << "sid " + id;
    }
    void selectAudioTrack(const QString& id) override
    {
        audioId = id;
        log << "aid " + id;
    }
    void dispose() override { log << "dispose"; }
    bool isPlaying() const override { return playingNow; }
    // The fields hold whole seconds, which are returned as microseconds.
    std::chrono::microseconds position() const override { return std::chrono::seconds(positionS); }
    std::chrono::microseconds duration() const override { return std::chrono::seconds(durationS); }
    void seek(std::chrono::microseconds to) override
    {
        // Truncates to whole seconds, so 90.9 s is stored as 90.
        positionS = to.count() / 1000000;
        log << QString("seek %1").arg(positionS);
    }
    double volume() const override { return vol; }
    // Not logged; tests compare vol instead.
    void setVolume(double v) override { vol = v; }
    QList<EngineTrack> subtitleTracks() const override { return subs; }
    QList<EngineTrack> audioTracks() const override { return audios; }
    // Only the id is filled in; name and language stay empty.
    EngineTrack selectedSubtitleTrack() const override { return {subId, {}, {}}; }
    EngineTrack selectedAudioTrack() const override { return {audioId, {}, {}}; }
};
