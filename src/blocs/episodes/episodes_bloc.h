#pragma once
// The seasons and episodes of the one series the user has opened, with the selected season
// and episode and the episode search text. Marks on an episode also mark its series in the
// content state when they are the series' first.
#include <QByteArray>
#include <QString>

#include <memory>
#include <variant>

#include "blocs/bloc.h"
#include "models/content_model.h"
#include "models/enums.h"
#include "models/episode_model.h"
#include "models/season_model.h"
#include "repositories/playlist_session.h"
#include "repositories/save_result.h"
#include "repositories/ui_ports.h"

class PlayerRepository;
class StorageRepository;

struct EpisodesState {
    EpisodesProcessStatus status = EpisodesProcessStatus::INIT;
    SeasonList seasons;
    EpisodeList episodes;  // every season's episodes, season by season
    QString searchTitle;
    int selectedSeasonIndex = 0;
    int selectedEpisodeIndex = -1;

    // Status, seasons and episodes (element by element, records by identity) and
    // searchTitle; the two selections take no part.
    bool operator==(const EpisodesState& other) const;
    EpisodesState copyWith(EpisodesProcessStatus nextStatus) const;
    // "state is {EpisodsProcessStatus.LOADED}"
    QString toString() const;
};

struct LoadEpisodes {
    ContentPtr content;  // the series
    QByteArray details;  // the provider's series-details reply (JSON text); empty for M3U
};
struct SearchEpisodesTitle {
    QString title;
};
struct ClearEpisodes {};
struct LikedEpisode {
    UiContext context;  // reaches the content state
    QString id;         // series id, "-", episode id
    bool liked = false;
};
struct WatchedEpisode {
    UiContext context;
    QString id;  // series id, "-", episode id
};
struct AddToContinueEpisodes {
    QString id;  // series id, ":", episode id
    double progress = 0.0;
};
struct SelectEpisode {
    bool isSeason = false;
    int index = -1;
};

using EpisodesEvent = std::variant<LoadEpisodes, SearchEpisodesTitle, ClearEpisodes, LikedEpisode, WatchedEpisode,
                                   AddToContinueEpisodes, SelectEpisode>;

class EpisodesBloc : public Bloc<EpisodesState, EpisodesEvent> {
public:
    // The app root hands in the services (a null storage is skipped); without a player
    // service the history is written through one of its own.
    explicit EpisodesBloc(PlayerRepository* player = nullptr, StorageRepository* storage = nullptr,
                          QObject* parent = nullptr);
    ~EpisodesBloc() override;

    void loadEpisodes(const ContentPtr& content, const QByteArray& details);
    void searchTitle(const QString& title);
    void clear();
    // `context.content` must be the ContentBloc for the series to be marked with its first
    // liked or watched episode; without it only the episode is marked.
    void liked(const UiContext& context, const QString& id, bool liked);
    void watched(const UiContext& context, const QString& id);
    void addToContinueEpisodes(const QString& id, double progress);
    void selectEpisode(bool isSeason, int index);
    // Where "Could not save the change" goes when a mark could not be written to the disk;
    // without one, the event's context's dialogs (a resume position has none: no notice).
    void setDialogs(DialogPort* dialogs) { dialogs_ = dialogs; }
    // The selected playlist's session, handed over by its holder at every switch: an M3U
    // list's series come grouped already; without a session it is read as an account's.
    // The marks are read from its box and the changes written there.
    void setSession(SessionPtr session) { session_ = std::move(session); }

protected:
    QCoro::Task<void> onEvent(EpisodesEvent event) override;

private:
    QCoro::Task<void> onLoadEpisodes(LoadEpisodes event);
    void onSearchTitle(const SearchEpisodesTitle& event);
    void onClear();
    QCoro::Task<void> onLike(LikedEpisode event);
    QCoro::Task<void> onWatch(WatchedEpisode event);
    QCoro::Task<void> onAddToContinueEpisodes(AddToContinueEpisodes event);
    QCoro::Task<void> onSelectEpisode(SelectEpisode event);

    PlayerRepository* player();
    StorageRepository* storage() const;

    PlayerRepository* player_;
    StorageRepository* storage_;
    std::unique_ptr<PlayerRepository> ownPlayer_;
    DialogPort* dialogs_ = nullptr;
    SessionPtr session_;
    void noticeIfNotSaved(const SaveResult& saved, const UiContext& context);
    // Bumped by every load and every clear: a load read on a worker applies its result
    // only while it is still the latest.
    quint64 loadGeneration_ = 0;
};
