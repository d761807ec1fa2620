/*
 * Keeps the playlist list and the selected id. An update replaces the list and leaves the
 * selection as it was. A selection first has the repository load the playlist, unless the caller
 * says it is already selected. It then records the id, unless a later selection started while it
 * waited.
 */
#include "blocs/playlist/playlist_bloc.h"

#include "repositories/playlist_repository.h"

QString toText(PlayListProcessStatus status)
{
    switch (status) {
        case PlayListProcessStatus::INIT:
            return QStringLiteral("PlayListProcessStatus.INIT");
        case PlayListProcessStatus::UPDATED:
            return QStringLiteral("PlayListProcessStatus.UPDATED");
        case PlayListProcessStatus::SELECTED:
            return QStringLiteral("PlayListProcessStatus.SELECTED");
    }
    return QString();
}

// A state with no selection prints "null", as in "state is {PlayListProcessStatus.INIT} ||||
// {null}".
QString PlayListState::toString() const
{
    return QStringLiteral("state is {") + toText(status) + QStringLiteral("} |||| {") +
           selectedPlaylistId.value_or(QStringLiteral("null")) + QStringLiteral("}");
}

PlayListBloc::PlayListBloc(PlaylistRepository* repository, QObject* parent)
    : Bloc(PlayListState{}, parent), repository_(repository)
{}

PlaylistRepository* PlayListBloc::repository() const
{
    return repository_;
}

void PlayListBloc::updatePlayList(PlayListList playlists)
{
    add(UpdatePlayList{std::move(playlists)});
}

void PlayListBloc::selectPlayList(const UiContext& context, const QString& playlistId, bool alreadySelected)
{
    add(SelectPlayList{context, playlistId, alreadySelected});
}

PlayListList PlayListBloc::currentPlaylists() const
{
    return state().playlists.value_or(PlayListList{});
}

QString PlayListBloc::selectedPlaylistId() const
{
    return state().selectedPlaylistId.value_or(QString());
}

QCoro::Task<void> PlayListBloc::onEvent(PlayListEvent event)
{
    if (auto* update = std::get_if<UpdatePlayList>(&event)) {
        PlayListState next = state();
        // Only the status and the list change here, and selectedPlaylistId keeps its value.
        next.status = PlayListProcessStatus::UPDATED;
        next.playlists = std::move(update->playlists);
        emitState(std::move(next));
        co_return;
    }
    // The event variant has two alternatives, so anything that is not an update is a selection.
    auto& select = std::get<SelectPlayList>(event);
    const quint64 generation = ++selectGeneration_;
    if (!select.alreadySelected) {
        if (PlaylistRepository* repo = repository()) co_await repo->select(select.context, select.playlistId, false);
    }
    // Example: select "A" waits on the repository with generation 1. Then select "B" with
    // alreadySelected true takes generation 2 and records "B" at once. When "A" resumes, 1 differs
    // from 2 and it emits nothing.
    if (generation != selectGeneration_) co_return;
    PlayListState next = state();
    next.status = PlayListProcessStatus::SELECTED;
    next.selectedPlaylistId = select.playlistId;
    emitState(std::move(next));
}
