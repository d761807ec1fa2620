#pragma once
// The catalogue of the active playlist as one state container: the category and item lists
// of movies, series and live channels, the two search texts, the selected category and item
// of the current list, and the programme list of the catch-up screen. Screens change it only
// through its operations; favourite, watched and resume marks go through it so every list
// shows them at once.
//
// A record, once in a list of the state, is never changed: workers filter and sort the
// lists while the UI thread goes on. A mark replaces the record with a changed copy in a
// new list (the list's identity changes, so the screens rebuild their rows).
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

#include "blocs/bloc.h"
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/enums.h"
#include "models/program_model.h"
#include "repositories/save_result.h"
#include "repositories/content/catalog_problem.h"
#include "repositories/playlist_session.h"
#include "repositories/ui_ports.h"

class ContentRepository;
class PlayerRepository;
class StorageRepository;

struct ContentState {
    ContentProcessStatus status = ContentProcessStatus::INIT;
    CategoryList movieCategories;
    CategoryList seriesCategories;
    CategoryList channelCategories;
    ContentList movies;
    ContentList series;
    ChannelList channels;
    QString searchTitle;        // the header search field of the section screens
    QString secondSearchTitle;  // the search screen and the cast movies screen
    int selectedChannelCategoryIndex = -1;
    int selectedChannelIndex = -1;
    std::optional<ProgramList> programs;  // the catch-up screen's programmes of the chosen day
    int selectedProgramIndex = -1;
    // Why the last load left the catalogue empty (None: the provider answered, so an empty
    // catalogue is truly empty or expired).
    CatalogProblem problem = CatalogProblem::None;
    // A list could not be fetched on the last load (no answer, an error, a broken reply) and
    // its saved copy is shown.
    bool showingSavedCatalogue = false;

    // Status, the six lists (element by element, records by identity), searchTitle, the
    // two selections and the load's problem. secondSearchTitle, programs and selectedProgramIndex take no part,
    // which is why handlers pass through a transitional status.
    bool operator==(const ContentState& other) const;
    // The next state: this one with another status (fields are then replaced by name).
    ContentState copyWith(ContentProcessStatus nextStatus) const;
    // "state is {ContentProcessStatus.LOADED}"
    QString toString() const;
};

struct LoadContents {
    QString m3uUrl;  // "" for an Xtream Codes playlist
};
struct SearchContentTitle {
    bool isFirst = true;  // true: searchTitle, false: secondSearchTitle
    QString title;
};
struct ClearContentSearch {
    bool isFirst = true;
};
struct LikedContent {
    ContentsType contentType = ContentsType::none;
    QString id;
    bool liked = false;
};
struct WatchedContent {
    ContentsType contentType = ContentsType::none;
    QString id;
};
struct AddToContinueMovies {
    QString id;
    double progress = 0.0;
};
struct ClearLocalContent {
    ContentsType contentType = ContentsType::none;
    QStringList ids;
};
struct SelectChannel {
    bool isCategory = false;
    int index = -1;
};
struct UpdatePrograms {
    ProgramList programs;
};
struct SelectProgram {
    int index = -1;
};
struct ClearContents {};

using ContentEvent =
    std::variant<LoadContents, SearchContentTitle, ClearContentSearch, LikedContent, WatchedContent,
                 AddToContinueMovies, ClearLocalContent, SelectChannel, UpdatePrograms, SelectProgram, ClearContents>;

class ContentBloc : public Bloc<ContentState, ContentEvent>, public ContentStatePort {
public:
    // The app root hands in the services (null ones are skipped); without a player service
    // the history is written through one of its own.
    explicit ContentBloc(ContentRepository* content = nullptr, PlayerRepository* player = nullptr,
                         StorageRepository* storage = nullptr, QObject* parent = nullptr);
    ~ContentBloc() override;

    // Playlist loading: no URL for an Xtream Codes account, the playlist URL for M3U.
    void loadContents(const QString& m3uUrl = QString()) override;
    void searchTitle(bool isFirst, const QString& title);
    void clearSearch(bool isFirst);
    void liked(ContentsType contentType, const QString& id, bool liked);
    void watched(ContentsType contentType, const QString& id);
    void addToContinueMovies(const QString& id, double progress);
    void clearLocalContent(ContentsType contentType, const QStringList& ids);
    void selectChannel(bool isCategory, int index);
    void updatePrograms(const ProgramList& programs);
    void selectProgram(int index);
    void clear() override;
    // Where "Could not save the change" goes when a mark or a history change could not be
    // written to the disk (none: no notice). Wired by the app root.
    void setDialogs(DialogPort* dialogs) { dialogs_ = dialogs; }
    // The selected playlist: its catalogue is what loadContents loads, and the marks and
    // history changes go to its box. The app root hands in each new one (null: none yet).
    void setSession(SessionPtr session) { session_ = std::move(session); }

protected:
    QCoro::Task<void> onEvent(ContentEvent event) override;

private:
    QCoro::Task<void> onLoadContents(LoadContents event);
    QCoro::Task<void> onSearchTitle(SearchContentTitle event);
    QCoro::Task<void> onClearSearch(ClearContentSearch event);
    QCoro::Task<void> onLike(LikedContent event);
    QCoro::Task<void> onWatch(WatchedContent event);
    QCoro::Task<void> onAddToContinueMovies(AddToContinueMovies event);
    void onClearLocalContent(const ClearLocalContent& event);
    void onSelectChannel(const SelectChannel& event);
    void onUpdatePrograms(const UpdatePrograms& event);
    void onSelectProgram(const SelectProgram& event);
    void onClear();
    // Emits a state whose only change may be secondSearchTitle.
    void emitSearchText(ContentState next);

    ContentRepository* content() const;
    PlayerRepository* player();
    StorageRepository* storage() const;

    ContentRepository* content_;
    PlayerRepository* player_;
    StorageRepository* storage_;
    std::unique_ptr<PlayerRepository> ownPlayer_;
    SessionPtr session_;
    DialogPort* dialogs_ = nullptr;
    void noticeIfNotSaved(const SaveResult& saved);
    // Bumped by every load and every clear: a load that has been overtaken keeps its lists
    // to itself instead of replacing the newer catalogue.
    quint64 loadGeneration_ = 0;
};
