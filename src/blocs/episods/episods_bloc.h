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
#include "models/episod_model.h"
#include "models/season_model.h"
#include "repositories/ui_ports.h"

class PlayerRepository;
class StorageRepository;

struct EpisodsState {
    EpisodsProcessStatus status = EpisodsProcessStatus::INIT;
    SeasonList seasons;
    EpisodList episods;  // every season's episodes, season by season
    QString searchTitle;
    int selectedSeasonIndex = 0;
    int selectedEpisodIndex = -1;

    // Status, seasons and episods (element by element, records by identity) and
    // searchTitle; the two selections take no part.
    bool operator==(const EpisodsState& other) const;
    EpisodsState copyWith(EpisodsProcessStatus nextStatus) const;
    // "state is {EpisodsProcessStatus.LOADED}"
    QString toString() const;
};

struct LoadEpisods {
    ContentPtr content;  // the series
    QByteArray details;  // the provider's series-details reply (JSON text); empty for M3U
};
struct SearchEpisodsTitle {
    QString title;
};
struct ClearEpisods {};
struct LikedEpisod {
    UiContext context;  // reaches the content state
    QString id;         // series id, "-", episode id
    bool liked = false;
};
struct WatchedEpisod {
    UiContext context;
    QString id;  // series id, "-", episode id
};
struct AddToContinueEpisods {
    QString id;  // series id, ":", episode id
    double progress = 0.0;
};
struct SelectEpisod {
    bool isSeason = false;
    int index = -1;
};

using EpisodsEvent = std::variant<LoadEpisods, SearchEpisodsTitle, ClearEpisods, LikedEpisod, WatchedEpisod,
                                  AddToContinueEpisods, SelectEpisod>;

class EpisodsBloc : public Bloc<EpisodsState, EpisodsEvent> {
public:
    // Services left null are taken from the registry when first needed; without a
    // registered player service the history is written through one of its own.
    explicit EpisodsBloc(PlayerRepository* player = nullptr, StorageRepository* storage = nullptr,
                         QObject* parent = nullptr);
    ~EpisodsBloc() override;

    void loadEpisods(const ContentPtr& content, const QByteArray& details);
    void searchTitle(const QString& title);
    void clear();
    // `context.content` must be the ContentBloc for the series to be marked with its first
    // liked or watched episode; without it only the episode is marked.
    void liked(const UiContext& context, const QString& id, bool liked);
    void watched(const UiContext& context, const QString& id);
    void addToContinueEpisods(const QString& id, double progress);
    void selectEpisod(bool isSeason, int index);

protected:
    QCoro::Task<void> onEvent(EpisodsEvent event) override;

private:
    QCoro::Task<void> onLoadEpisods(LoadEpisods event);
    void onSearchTitle(const SearchEpisodsTitle& event);
    void onClear();
    QCoro::Task<void> onLike(LikedEpisod event);
    QCoro::Task<void> onWatch(WatchedEpisod event);
    QCoro::Task<void> onAddToContinueEpisods(AddToContinueEpisods event);
    QCoro::Task<void> onSelectEpisod(SelectEpisod event);

    PlayerRepository* player();
    StorageRepository* storage() const;

    PlayerRepository* player_;
    StorageRepository* storage_;
    std::unique_ptr<PlayerRepository> ownPlayer_;
    // Bumped by every load and every clear: a load read on a worker applies its result
    // only while it is still the latest.
    quint64 loadGeneration_ = 0;
};
