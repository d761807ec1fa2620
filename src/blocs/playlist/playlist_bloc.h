#pragma once
// The device's playlists and the selected one.
#include <QString>

#include <optional>
#include <variant>

#include "blocs/bloc.h"
#include "models/playlist_model.h"
#include "repositories/ui_ports.h"

class PlaylistRepository;

enum class PlayListProcessStatus { INIT, UPDATED, SELECTED };
QString toText(PlayListProcessStatus status);

struct PlayListState {
    PlayListProcessStatus status = PlayListProcessStatus::INIT;
    std::optional<PlayListList> playlists;      // absent until the first list arrives
    std::optional<QString> selectedPlaylistId;  // absent until the first selection

    bool operator==(const PlayListState& other) const = default;
    // "state is {status} |||| {selected id}"
    QString toString() const;
};

struct UpdatePlayList {
    PlayListList playlists;
};
struct SelectPlayList {
    UiContext context;
    QString playlistId;
    bool alreadySelected = false;
};
using PlayListEvent = std::variant<UpdatePlayList, SelectPlayList>;

class PlayListBloc : public Bloc<PlayListState, PlayListEvent>, public PlayListStatePort {
public:
    // Without a repository a selection only records the chosen id.
    explicit PlayListBloc(PlaylistRepository* repository = nullptr, QObject* parent = nullptr);

    void updatePlayList(PlayListList playlists) override;
    void selectPlayList(const UiContext& context, const QString& playlistId, bool alreadySelected) override;

    PlayListList currentPlaylists() const override;
    QString selectedPlaylistId() const override;

protected:
    QCoro::Task<void> onEvent(PlayListEvent event) override;

private:
    PlaylistRepository* repository() const;
    PlaylistRepository* repository_;
    // Bumped by every selection: one overtaken by a later selection while it waited for its
    // playlist to load does not report itself as the selected one.
    quint64 selectGeneration_ = 0;
};
