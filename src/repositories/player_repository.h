#pragma once
// The playback service: the relative player commands of the control bar, what the track
// pickers offer, and the viewing history (resume positions, watched marks, favourites) of the
// playlist whose session each call is given. Stream addresses are the playlist session's (PlaylistSession::streamUrl).
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

#include "models/enums.h"
#include "models/player_engine_port.h"
#include "repositories/playlist_session.h"
#include "repositories/save_result.h"

class PlayerRepository {
public:
    // 30 seconds back (not below 0) or forward (not past the end); volume 10 down or up.
    void seekPreview(PlayerEnginePort& player) const;
    void seekForward(PlayerEnginePort& player) const;
    void volumeDown(PlayerEnginePort& player) const;
    void volumeUp(PlayerEnginePort& player) const;

    // The pickers' list: "auto" and "no" once each, and each language once, by its first
    // track. `selectedIndex` is the engine's current track in it, or -1.
    struct OfferedTracks {
        QList<EngineTrack> tracks;
        int selectedIndex = -1;
    };
    static OfferedTracks offeredTracks(const QList<EngineTrack>& engineTracks, const EngineTrack& selected);
    // What the subtitle (audio) picker offers for the running media; nullopt when the media
    // has no track of its own (only "auto" and "no"). The picker itself is the UI's.
    std::optional<OfferedTracks> subtitleChoices(const PlayerEnginePort& player) const;
    std::optional<OfferedTracks> audioChoices(const PlayerEnginePort& player) const;

    // Each of these changes a list in `session`'s box and answers, once the box's writer has
    // written it, whether that worked (not ok without a session or data box, for a kind
    // without a list, once the session has ended, or when the write failed); the list in
    // memory changes at once.
    // Moves the item's resume entry ("id-0.42") to the front of its list.
    QCoro::Task<SaveResult> saveToContinueWatching(ContentsType type, QString id, double progress, SessionPtr session);
    // Puts the id at the front of the kind's watched list unless it is there.
    QCoro::Task<SaveResult> watched(ContentsType type, QString id, SessionPtr session);
    // Toggles the id in the kind's favourites (appended at the end when added).
    QCoro::Task<SaveResult> liked(ContentsType type, QString id, SessionPtr session);

private:
    static std::optional<OfferedTracks> choices(const QList<EngineTrack>& tracks, const EngineTrack& selected);
};
