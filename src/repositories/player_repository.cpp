/*
 * Implements the playback service: relative seek and volume steps on an engine player, the track
 * lists the pickers offer, and viewing-history lists kept as comma-joined text in a playlist
 * session's box. Each player command reads the engine's current value and seeks or sets from it.
 * choices rejects media with only the pseudo-tracks before offeredTracks removes duplicates. The
 * history coroutines read a list, change it in memory, then await the session's write and hand
 * back its result.
 */
#include "repositories/player_repository.h"

#include "models/player_engine_port.h"

using namespace std::chrono_literals;

namespace {

// History lists are read by splitting on ","; an empty stored text gives one empty entry,
// which is kept and written back with the rest.
QStringList readList(const PlaylistSession& session, const QString& key)
{
    return session.getString(key).split(QLatin1Char(','));
}

}  // namespace

void PlayerRepository::seekPreview(PlayerEnginePort& player) const
{
    const auto position = player.position();
    // Any position of 30 s or more goes back 30 s (45 s gives 15 s); anything shorter, including
    // exactly 29.9 s, goes to the start.
    player.seek(position > 29'999'999us ? position - 30s : 0us);
}

void PlayerRepository::seekForward(PlayerEnginePort& player) const
{
    const auto position = player.position();
    const auto duration = player.duration();
    // With a 100 s duration, 60 s goes to 90 s, but 80 s goes to 100 s because 70 s is below it; a
    // duration under 30 s always seeks to the end.
    player.seek(duration - 30s >= position ? std::chrono::microseconds(position + 30s) : duration);
}

void PlayerRepository::volumeDown(PlayerEnginePort& player) const
{
    // The new value is passed on unclamped; any bounds on volume are the engine's.
    player.setVolume(player.volume() - 10.0);
}
void PlayerRepository::volumeUp(PlayerEnginePort& player) const
{
    player.setVolume(player.volume() + 10.0);
}

PlayerRepository::OfferedTracks PlayerRepository::offeredTracks(const QList<EngineTrack>& engineTracks,
                                                                const EngineTrack& selected)
{
    OfferedTracks offered;
    for (const EngineTrack& track : engineTracks) {
        // Pseudo-tracks are matched by id and real tracks by language, so only the first track of
        // each language is kept, in engine order.
        const bool pseudo = track.id == QLatin1String("no") || track.id == QLatin1String("auto");
        bool taken = false;
        for (const EngineTrack& have : offered.tracks) {
            if (pseudo ? have.id == track.id : have.language == track.language) {
                taken = true;
                break;
            }
        }
        if (!taken) offered.tracks.append(track);
    }
    // The selected track can be missing from the list when it was dropped as a later track of a
    // language already offered, giving -1.
    offered.selectedIndex = int(offered.tracks.indexOf(selected));
    return offered;
}

std::optional<PlayerRepository::OfferedTracks> PlayerRepository::choices(const QList<EngineTrack>& tracks,
                                                                         const EngineTrack& selected)
{
    // One track other than "auto" and "no" is enough to offer a list.
    for (const EngineTrack& track : tracks)
        if (track.id != QLatin1String("no") && track.id != QLatin1String("auto"))
            return offeredTracks(tracks, selected);
    return std::nullopt;
}

std::optional<PlayerRepository::OfferedTracks> PlayerRepository::subtitleChoices(const PlayerEnginePort& player) const
{
    return choices(player.subtitleTracks(), player.selectedSubtitleTrack());
}

std::optional<PlayerRepository::OfferedTracks> PlayerRepository::audioChoices(const PlayerEnginePort& player) const
{
    return choices(player.audioTracks(), player.selectedAudioTrack());
}

namespace {
SaveResult noList()
{
    return SaveResult{false, QStringLiteral("no playlist box, or no list for this kind")};
}
}  // namespace

QCoro::Task<SaveResult> PlayerRepository::saveToContinueWatching(ContentsType type, QString id, double progress,
                                                                 SessionPtr session)
{
    if (!session || !session->dataBox()) co_return noList();
    const QString key = type == ContentsType::episode ? QStringLiteral("continue-watch-episods")
                                                      : QStringLiteral("continue-watch-movies");
    // An id "512" with progress 0.4237 gives "512-0.42".
    const QString entry = id + QLatin1Char('-') + QString::number(progress, 'f', 2);
    QStringList list = readList(*session, key);
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Entries are matched on the text before their first '-', so the old entry for this id is
        // removed whatever its progress.
        if (list[i].section(QLatin1Char('-'), 0, 0) == id) {
            list.removeAt(i);
            break;
        }
    }
    list.prepend(entry);
    auto saving = session->saveString(key, list.join(QLatin1Char(',')));
    co_return co_await saving;
}

QCoro::Task<SaveResult> PlayerRepository::watched(ContentsType type, QString id, SessionPtr session)
{
    const QString suffix = historyKindSuffix(type);
    if (suffix.isEmpty() || !session || !session->dataBox()) co_return noList();
    const QString key = QStringLiteral("watched-") + suffix;
    QStringList list = readList(*session, key);
    // Already marked: nothing to write.
    if (list.contains(id)) co_return SaveResult{true, {}};
    list.prepend(id);
    auto saving = session->saveString(key, list.join(QLatin1Char(',')));
    co_return co_await saving;
}

QCoro::Task<SaveResult> PlayerRepository::liked(ContentsType type, QString id, SessionPtr session)
{
    const QString suffix = historyKindSuffix(type);
    if (suffix.isEmpty() || !session || !session->dataBox()) co_return noList();
    const QString key = QStringLiteral("favorite-") + suffix;
    QStringList list = readList(*session, key);
    const qsizetype at = list.indexOf(id);
    // Toggling: a present id is removed from its place, an absent one goes at the end.
    if (at >= 0)
        list.removeAt(at);
    else
        list.append(id);
    auto saving = session->saveString(key, list.join(QLatin1Char(',')));
    co_return co_await saving;
}
