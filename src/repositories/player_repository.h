#pragma once
// The playback service: the relative player commands of the control bar, the track
// pickers, and the viewing history (resume positions, watched marks, favourites) of the
// active playlist. Stream addresses are the playlist session's (PlaylistSession::streamUrl).
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

#include "models/enums.h"
#include "repositories/save_result.h"
#include "repositories/ui_ports.h"

class PlayerEnginePort;
class StorageRepository;
class UtilRepository;

class PlayerRepository {
public:
    PlayerRepository(UtilRepository* util, StorageRepository* storage);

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
    // Shows the subtitle (audio) picker over the player, or a notice when the media has no
    // track of its own; onSelected gets the chosen track.
    void setSubtitle(const UiContext& context, PlayerEnginePort& player,
                     std::function<void(const EngineTrack&)> onSelected) const;
    void setAudioTrack(const UiContext& context, PlayerEnginePort& player,
                       std::function<void(const EngineTrack&)> onSelected) const;

    // Each of these answers, once the box's writer has written the list to the
    // playlist's box, whether that worked (not ok without a data box, for a kind without a
    // list, or when the write failed); the list in memory changes at once.
    // Moves the item's resume entry ("id-0.42") to the front of its list.
    QCoro::Task<SaveResult> saveToContinueWatching(ContentsType type, QString id, double progress);
    // Puts the id at the front of the kind's watched list unless it is there.
    QCoro::Task<SaveResult> watched(ContentsType type, QString id);
    // Toggles the id in the kind's favourites (appended at the end when added).
    QCoro::Task<SaveResult> liked(ContentsType type, QString id);

private:
    void showPicker(const UiContext& context, const QList<EngineTrack>& tracks, const EngineTrack& selected,
                    bool subtitles, std::function<void(const EngineTrack&)> onSelected) const;

    UtilRepository* util_;
    StorageRepository* storage_;
};
