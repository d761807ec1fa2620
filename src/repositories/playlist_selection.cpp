// Choosing the active playlist: its data box opened (or, when damaged, replaced after the
// user agreed), its account settled, its session started and its content loading begun.
#include "repositories/playlist_repository.h"

#include <QCoroTimer>

#include <utility>

#include "box_store/box_store.h"
#include "models/playlist_model.h"
#include "repositories/storage_repository.h"

using namespace std::chrono_literals;

QCoro::Task<void> PlaylistRepository::select(UiContext context, QString playlistId, bool fromSplash)
{
    if (!context.playlists) co_return;
    const PlayListList playlists = context.playlists->currentPlaylists();
    // A newer selection (or none at all) outdates any still loading.
    const quint64 ticket = ++selectGeneration_;
    if (playlists.isEmpty()) {
        // A device without playlists still reaches the home screen: with no catalogue
        // every section shows its no-content view, whose Change Playlist adds one.
        if (fromSplash) {
            if (context.content) context.content->clear();
            emit events_->readyForHome();
        }
        co_return;
    }

    QString id = playlistId;
    if (id.isEmpty()) {
        const QString recent = storage_->getCoreData(QStringLiteral("recent-playlist-id"));
        id = recent.isEmpty() ? playlists.first()->id : recent;
    }
    PlayListPtr chosen = playlists.first();
    for (const PlayListPtr& playlist : playlists) {
        if (playlist->id == id) {
            chosen = playlist;
            break;
        }
    }
    storage_->saveCoreData(QStringLiteral("recent-playlist-id"), chosen->id);
    auto box = co_await storage_->openDataBox(chosen->id);
    if (ticket != selectGeneration_) co_return;
    if (!box) {
        // The playlist's saved data cannot be opened (damaged beyond recovery, no
        // permission, a full disk): the selection waits for the user to choose between
        // going on with an empty cache (the damaged files kept aside) and ending the
        // program, instead of a splash screen that never ends.
        held_ = HeldSelection{context, chosen->id, fromSplash, ticket};
        emit events_->dataBoxDamaged(chosen->id);
        co_return;
    }
    co_await continueSelect(context, chosen, std::move(box), fromSplash, ticket);
}

QCoro::Task<void> PlaylistRepository::continueWithEmptyCache(UiContext context, QString playlistId, bool fromSplash,
                                                             quint64 ticket)
{
    if (ticket != selectGeneration_ || !context.playlists) co_return;
    // Without any box the playlist still loads; nothing of it is kept then.
    auto box = co_await storage_->openDataBoxAfresh(playlistId);
    if (ticket != selectGeneration_) co_return;
    for (const PlayListPtr& playlist : context.playlists->currentPlaylists()) {
        if (playlist->id == playlistId) {
            co_await continueSelect(context, playlist, std::move(box), fromSplash, ticket);
            co_return;
        }
    }
}

void PlaylistRepository::continueWithEmptyCache()
{
    if (!held_) return;
    const HeldSelection held = *std::exchange(held_, std::nullopt);
    // Runs on by itself.
    auto task = continueWithEmptyCache(held.context, held.playlistId, held.fromSplash, held.ticket);
    Q_UNUSED(task);
}

QCoro::Task<void> PlaylistRepository::continueSelect(UiContext context, PlayListPtr chosen,
                                                     std::shared_ptr<boxstore::Box> box, bool fromSplash,
                                                     quint64 ticket)
{
    if (fromSplash) context.playlists->selectPlayList(context, chosen->id, true);

    PlaylistAccount account = co_await resolveAccount(chosen->url, box);
    // A selection made while this one logged in is the one that counts.
    if (ticket != selectGeneration_) co_return;
    const bool xtream = !account.isM3u;
    SessionPtr session = co_await storage_->startSession(chosen->id, std::move(box), std::move(account));
    if (ticket != selectGeneration_) co_return;
    // The new session replaces the previous one whole, at its holder and in the account
    // state (an M3U list has no account, so no expiry).
    if (context.session) context.session->replaceSession(session);
    if (context.user) {
        context.user->updateHasAccount(!session->isM3u());
        if (const std::optional<QString>& expDate = session->account().expDate) context.user->updateExpired(*expDate);
    }
    if (context.content) context.content->loadContents(xtream ? QString() : chosen->url);

    if (fromSplash) {
        co_await QCoro::sleepFor(homeDelay);
        emit events_->readyForHome();
    }
}
