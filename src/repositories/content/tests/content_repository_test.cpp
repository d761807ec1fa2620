// The catalogue service without a network: the refresh period of the saved copies, the
// saved-copy lookup, lists served from saved copies with their marks and pseudo-categories,
// clearing, and the addresses it refuses to fetch.
#include "repositories/content/content_repository.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "box_store/box_store.h"
#include "core/globals.h"
#include "repositories/storage_repository.h"

namespace {

// A fixed moment, 14:30, that the repository's clock returns in every fixture test. Dates stored
// at hour precision from it end in hour 14.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 30));

// Each test gets a fresh core store in its own temporary directory and one playlist data box,
// opened as playlist "7".
class SavedStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals are reset first, so the data path set next and any state left by an earlier
        // test cannot leak into this one.
        resetGlobals();
        localDataPath = dir.path();
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        // Nothing may leave the machine from these tests.
        PlaylistAccount account;
        // A loopback address on a port that does not answer, so every fetch the repository tries
        // fails on this machine.
        account.playerApiUrl = QStringLiteral("http://127.0.0.1:9/player_api.php?username=u&password=p");
        session = QCoro::waitFor(storage.initDataStorage("7", account));
        ASSERT_TRUE(session);
        // now() is pinned to kNow, so every period decision below depends only on the stored
        // dates.
        repo.setClock([] { return kNow; });
    }
    // The boxes opened during the test are closed before the fixture's members, the temporary
    // directory among them, are destroyed.
    void TearDown() override { boxstore::BoxStore::instance().closeAll(); }

    // Saved copies younger than the period are served without a request.
    void saveFresh(const QString& key, const QString& json)
    {
        // The core's date is one hour before kNow (hour 13). One whole hour is inside any period
        // of one day or more, so the copy is served.
        storage.saveCoreData("saved-content-update-date", kNow.addSecs(-3600).toString("yyyy-MM-dd HH"));
        session->saveString(key, json);
    }

    // The order of the members matters: dir outlives storage, and repo keeps a pointer to storage,
    // so storage is declared before repo.
    QTemporaryDir dir;
    StorageRepository storage;
    SessionPtr session;
    ContentRepository repo{&storage};
};

// The ids of a category list in order, so pseudo-categories and provider categories can be
// compared as one list.
QStringList ids(const CategoryList& list)
{
    QStringList out;
    for (const auto& c : list) out << c->id;
    return out;
}

}  // namespace

TEST(PeriodRule, SavedCopiesServeForWholeDaysCountedFromTheSavedHour)
{
    // Each row gives the inputs of decideSavedCopy and its three expected flags.
    struct Case {
        const char* period;
        // Any non-empty marker here stands for the fixed saved hour built below.
        const char* savedDate;  // "" = never saved
        qint64 ageMinutes;      // now minus the saved hour
        bool copyEmpty;
        bool failed, use, writeDate;
    };
    const Case cases[] = {
        // period 3 days: 71 hours (even 71 h 59 min) still serves, 72 hours does not
        {"3", "x", 71 * 60, false, false, true, false},
        {"3", "x", 71 * 60 + 59, false, false, true, false},
        {"3", "x", 72 * 60, false, false, false, true},
        // an empty period means one day
        {"", "x", 23 * 60 + 59, false, false, true, false},
        {"", "x", 24 * 60, false, false, false, true},
        // "0" refreshes every time
        {"0", "x", 0, false, false, false, true},
        // an empty copy is fetched within the period, and the period restarts
        {"2", "x", 60, true, false, false, true},
        // first start: no date yet
        {"1", "", 0, false, false, false, true},
        // a period that is not a whole number fails the lookup and writes nothing
        {"two", "x", 60, false, true, false, false},
    };
    for (const Case& c : cases) {
        const QDateTime saved(QDate(2024, 3, 1), QTime(9, 0));
        // The saved time is written as the application stores it, at hour precision, so the
        // minutes are lost before the decision reads it back.
        const QString savedText =
            QString::fromLatin1(c.savedDate).isEmpty() ? QString() : saved.toString("yyyy-MM-dd HH");
        // The moment of the decision is the saved hour plus the row's age, so the age in the table
        // is exactly what the rule measures.
        const SavedCopyDecision d = ContentRepository::decideSavedCopy(QString::fromLatin1(c.period), savedText,
                                                                       c.copyEmpty, saved.addSecs(c.ageMinutes * 60));
        SCOPED_TRACE(testing::Message() << "period " << c.period << " age " << c.ageMinutes << " min");
        EXPECT_EQ(d.failed, c.failed);
        EXPECT_EQ(d.useSavedCopy, c.use);
        EXPECT_EQ(d.writeDate, c.writeDate);
    }
}

// Saved at 09:59, the time is stored as hour 09 and read back as 09:00. Three days later at 09:00,
// secsTo gives exactly 72 hours, so the period is over, although only 71 h 01 min really passed.
TEST(PeriodRule, MinutesOfTheSavedHourDoNotCount)
{
    // Saved at 09:59 it is stored as "09": at 09:00 three days later the 72 hours are over.
    const QString stored = QDateTime(QDate(2024, 3, 1), QTime(9, 59)).toString("yyyy-MM-dd HH");
    const auto d = ContentRepository::decideSavedCopy("3", stored, false, QDateTime(QDate(2024, 3, 4), QTime(9, 0)));
    EXPECT_FALSE(d.useSavedCopy);
}

// A stored date that does not parse starts a new period (writeDate) instead of failing, so the
// next loads are not all refused.
TEST(PeriodRule, AnUnreadableDateStartsANewPeriod)
{
    const auto d = ContentRepository::decideSavedCopy("1", "yesterday", false, kNow);
    EXPECT_FALSE(d.failed);
    EXPECT_FALSE(d.useSavedCopy);
    EXPECT_TRUE(d.writeDate);
}

// The m3u kind has one key whatever the categories flag is. Kinds without saved copies map to an
// empty key.
TEST_F(SavedStore, KeysByKindAndTheLookupWritesTheDateOnFirstStart)
{
    struct Case {
        ContentsType kind;
        bool categories;
        const char* key;
    };
    const Case cases[] = {
        {ContentsType::movie, true, "saved-movie-categories"},
        {ContentsType::movie, false, "saved-movies"},
        {ContentsType::series, true, "saved-series-categories"},
        {ContentsType::series, false, "saved-series"},
        {ContentsType::channel, true, "saved-channel-categories"},
        {ContentsType::channel, false, "saved-channels"},
        {ContentsType::m3u, true, "saved-m3u-data"},
        {ContentsType::m3u, false, "saved-m3u-data"},
        {ContentsType::episode, false, ""},
        {ContentsType::program, false, ""},
        {ContentsType::file, true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ContentRepository::savedDataKey(c.kind, c.categories), c.key);

    EXPECT_EQ(session->getString("saved-content-update-date"), "");
    // This is a first start: no date in the box or the core, so the lookup serves nothing and
    // writes kNow's hour as the playlist's own date.
    const auto first = repo.getSavedData(ContentsType::movie, true, session);
    EXPECT_FALSE(first.failed);
    EXPECT_TRUE(first.data.isEmpty());
    EXPECT_EQ(first.key, "saved-movie-categories");
    // The date is the playlist's own, in its data box; the core's is left alone.
    EXPECT_EQ(session->getString("saved-content-update-date"), "2024-03-05 14");
    EXPECT_EQ(storage.getCoreData("saved-content-update-date"), "");

    // A kind without saved copies answers nothing and touches nothing.
    session->saveString("saved-content-update-date", "");
    // An empty key returns before the store is read, so no date is written either.
    EXPECT_EQ(repo.getSavedData(ContentsType::episode, false, session).key, "");
    EXPECT_EQ(session->getString("saved-content-update-date"), "");
}

// saveFresh puts the date only in the core. With no date of its own, the playlist falls back to
// the core's date, and the copies are served.
TEST_F(SavedStore, ThePlaylistsDateServesItsCopiesAndTheM3uTextIsKeptAsAJsonString)
{
    // saveFresh writes the core's date, as boxes written before each playlist kept its own:
    // it still counts when the playlist has no date of its own.
    saveFresh("saved-movies", R"([{"stream_id":1}])");
    // The m3u copy is stored as a JSON string literal. getSavedData unescapes it back into the
    // playlist text.
    session->saveString("saved-m3u-data", R"("#EXTM3U\n#EXTINF:-1 tvg-name=\"A\",A\nhttp://x/1.ts")");
    EXPECT_EQ(repo.getSavedData(ContentsType::movie, false, session).data, R"([{"stream_id":1}])");
    EXPECT_EQ(repo.getSavedData(ContentsType::m3u, false, session).data,
              "#EXTM3U\n#EXTINF:-1 tvg-name=\"A\",A\nhttp://x/1.ts");

    // A stored m3u copy that is not a JSON string marks the lookup as failed rather than serving
    // the raw text.
    session->saveString("saved-m3u-data", "not a json string");
    EXPECT_TRUE(repo.getSavedData(ContentsType::m3u, false, session).failed);

    // The playlist's own date wins over the core's: two days old, the period is over.
    session->saveString("saved-content-update-date", kNow.addDays(-2).toString("yyyy-MM-dd HH"));
    EXPECT_TRUE(repo.getSavedData(ContentsType::movie, false, session).data.isEmpty());
    EXPECT_EQ(session->getString("saved-content-update-date"), "2024-03-05 14");
}

// The round is begun with an outdated date, so every list is asked for. Each fetch fails as
// unreachable, and each list with a saved copy is served from it and counted in keptAfterFailure.
TEST_F(SavedStore, ALoadAfterThePeriodAsksForEveryListAndKeepsTheSavedCopiesWhenTheFetchFails)
{
    // Every copy saved, the playlist's period over; the provider (port 9) does not answer.
    const QString old = kNow.addDays(-2).toString("yyyy-MM-dd HH");
    session->saveString("saved-content-update-date", old);
    session->saveString("saved-movie-categories", R"([{"category_id":"5","category_name":"Drama"}])");
    session->saveString("saved-movies", R"([{"stream_id":7,"name":"Seven","category_id":"5"}])");
    session->saveString("saved-channels", R"([{"stream_id":11,"name":"One"}])");

    repo.beginCatalogLoad(session);
    const CategoryList categories = QCoro::waitFor(repo.getCategories(ContentsType::movie, session));
    const ContentList movies = QCoro::waitFor(repo.getContents(ContentsType::movie, session));
    const ContentList series = QCoro::waitFor(repo.getContents(ContentsType::series, session));
    const ChannelList channels = QCoro::waitFor(repo.getChannels(session));
    const CatalogOutcome outcome = repo.endCatalogLoad(session);

    EXPECT_TRUE(outcome.refreshed);
    EXPECT_TRUE(outcome.unreachable);
    EXPECT_EQ(outcome.keptAfterFailure, 3) << "movie categories, movies and channels; series had no copy";
    // The saved categories still come after the three movie pseudo-categories, even when the fetch
    // failed.
    EXPECT_EQ(ids(categories), (QStringList{"continue-watching", "all", "favorites", "5"}));
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0]->id, "7");
    EXPECT_TRUE(series.isEmpty());
    EXPECT_EQ(channels.size(), 1);
    // Nothing was lost, and the period was not restarted: the next load asks again.
    EXPECT_EQ(session->getString("saved-movies"), R"([{"stream_id":7,"name":"Seven","category_id":"5"}])");
    // endCatalogLoad rewrites the date only when no list fell back to its old copy. Here three
    // did, so the old date stays and the next load retries.
    EXPECT_EQ(session->getString("saved-content-update-date"), old);

    // A reload within the period asks afresh too, and keeps the copies the same way.
    session->saveString("saved-content-update-date", kNow.addSecs(-3600).toString("yyyy-MM-dd HH"));
    repo.requestRefresh();
    repo.beginCatalogLoad(session);
    EXPECT_EQ(QCoro::waitFor(repo.getContents(ContentsType::movie, session)).size(), 1);
    const CatalogOutcome reload = repo.endCatalogLoad(session);
    EXPECT_TRUE(reload.refreshed);
    EXPECT_EQ(reload.keptAfterFailure, 1);
    // The request is used up by that load.
    repo.beginCatalogLoad(session);
    EXPECT_FALSE(repo.endCatalogLoad(session).refreshed);
}

// The category id 5 is stored as a number and listed as "5". The entry without a name gets the
// title "Unknown".
TEST_F(SavedStore, CategoriesFromTheSavedCopyAreHeadedByThePseudoCategories)
{
    saveFresh("saved-movie-categories", R"([{"category_id":5,"category_name":"Drama"},{"category_id":"9"}])");
    session->saveString("saved-series-categories", R"([{"category_id":"3","category_name":"Kids"}])");
    session->saveString("saved-channel-categories", R"([{"category_id":"1","category_name":"News"}])");

    const CategoryList movies = QCoro::waitFor(repo.getCategories(ContentsType::movie, session));
    EXPECT_EQ(ids(movies), (QStringList{"continue-watching", "all", "favorites", "5", "9"}));
    ASSERT_EQ(movies.size(), 5);
    EXPECT_EQ(movies[0]->title, "Resume to Watch");
    EXPECT_EQ(movies[1]->title, "ALL");
    EXPECT_EQ(movies[2]->title, "Favorites");
    EXPECT_EQ(movies[4]->title, "Unknown");
    // Series and live lists are headed by "recent" where movies have "continue-watching". Episodes
    // have no saved copy and give no categories.
    EXPECT_EQ(ids(QCoro::waitFor(repo.getCategories(ContentsType::series, session))),
              (QStringList{"recent", "all", "favorites", "3"}));
    const CategoryList live = QCoro::waitFor(repo.getCategories(ContentsType::channel, session));
    EXPECT_EQ(ids(live), (QStringList{"recent", "all", "favorites", "1"}));
    EXPECT_EQ(live[0]->title, "Recently Viewed");
    EXPECT_TRUE(QCoro::waitFor(repo.getCategories(ContentsType::episode, session)).isEmpty());
    // The saved copy stays the provider's list, without the pseudo-categories.
    EXPECT_EQ(session->getString("saved-series-categories"), R"([{"category_id":"3","category_name":"Kids"}])");
}

// The marks are comma lists in the data box. Stray leading or trailing commas are tolerated, and
// continue-watch pairs an id with its progress as "id-progress".
TEST_F(SavedStore, ListsFromSavedCopiesCarryTheStoredMarks)
{
    saveFresh("saved-movies", R"([{"stream_id":7,"name":"Seven","category_id":"5","container_extension":"mkv"},
                                  {"stream_id":8,"name":"Eight","category_id":"5"}])");
    session->saveString("saved-series", R"([{"series_id":3,"name":"Show","cover":"c.png","last_modified":"99"}])");
    session->saveString("saved-channels", R"([{"stream_id":11,"name":"A=B==C","tv_archive":1}])");
    session->saveString("favorite-movies", ",8");
    session->saveString("watched-movies", "7,");
    session->saveString("continue-watch-movies", "7-0.42,8-0.10");
    session->saveString("favorite-series", "3");
    session->saveString("watched-channels", "11");

    const ContentList movies = QCoro::waitFor(repo.getContents(ContentsType::movie, session));
    ASSERT_EQ(movies.size(), 2);
    EXPECT_EQ(movies[0]->id, "7");
    EXPECT_FALSE(movies[0]->liked);
    EXPECT_TRUE(movies[0]->watched);
    EXPECT_DOUBLE_EQ(movies[0]->progress, 0.42);
    EXPECT_EQ(movies[0]->extension, "mkv");
    EXPECT_TRUE(movies[1]->liked);
    EXPECT_DOUBLE_EQ(movies[1]->progress, 0.10);

    const ContentList series = QCoro::waitFor(repo.getContents(ContentsType::series, session));
    ASSERT_EQ(series.size(), 1);
    EXPECT_TRUE(series[0]->liked);
    EXPECT_EQ(series[0]->icon, "c.png");
    EXPECT_EQ(series[0]->added, "99");
    EXPECT_DOUBLE_EQ(series[0]->progress, 0.0);

    const ChannelList channels = QCoro::waitFor(repo.getChannels(session));
    ASSERT_EQ(channels.size(), 1);
    // The stored name "A=B==C" is expected back as "ABC" in the channel's title.
    EXPECT_EQ(channels[0]->title, "ABC");
    EXPECT_TRUE(channels[0]->watched);
    EXPECT_TRUE(channels[0]->tvArchive);

    // Channels come only through getChannels. Asking getContents for the channel kind gives
    // nothing.
    EXPECT_TRUE(QCoro::waitFor(repo.getContents(ContentsType::channel, session)).isEmpty());
}

// A wrongly typed field in one element empties the whole movie list, and a copy that is not JSON
// empties the channel list.
TEST_F(SavedStore, ABadElementInASavedCopySpoilsTheWholeList)
{
    saveFresh("saved-movies", R"([{"stream_id":7,"name":"Seven"},{"stream_id":8,"stream_icon":5}])");
    session->saveString("saved-channels", "[{not json");
    EXPECT_TRUE(QCoro::waitFor(repo.getContents(ContentsType::movie, session)).isEmpty());
    EXPECT_TRUE(QCoro::waitFor(repo.getChannels(session)).isEmpty());
}

// Clearing empties the seven saved copies but leaves the marks and the update date as they were.
TEST_F(SavedStore, ClearingEmptiesTheSevenCopiesAndKeepsTheDate)
{
    saveFresh("saved-movies", "[1]");
    const char* keys[] = {
        "saved-movie-categories", "saved-series-categories", "saved-channel-categories", "saved-movies", "saved-series",
        "saved-channels",         "saved-m3u-data"};
    for (const char* key : keys) session->saveString(key, "[1]");
    session->saveString("favorite-movies", "1");
    session->saveString("saved-content-update-date", "2024-03-05 13");
    repo.clearLocalContentsData(session);
    for (const char* key : keys) EXPECT_EQ(session->getString(key), "") << key;
    EXPECT_EQ(session->getString("favorite-movies"), "1");
    EXPECT_EQ(session->getString("saved-content-update-date"), "2024-03-05 13");
}

TEST_F(SavedStore, OnlyWebAddressesAreFetched)
{
    // The file holds a well-formed playlist, so a refusal here comes from the kind of address, not
    // from its content.
    QTemporaryDir other;
    QFile secret(other.filePath("list.m3u"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("#EXTM3U\n#EXTINF:-1 tvg-name=\"A\" group-title=\"G\",A\nhttp://x/live/1.ts\n");
    secret.close();
    // A local file, a resource, a data address and an empty address must each give a result that
    // is not ok, and none may leave a saved m3u copy.
    for (const QString& url : {QUrl::fromLocalFile(secret.fileName()).toString(), QStringLiteral("qrc:/config/app.env"),
                               QStringLiteral("data:text/plain,hello"), QString()}) {
        const M3uContents parsed = QCoro::waitFor(repo.parseM3U(url, session));
        EXPECT_FALSE(parsed.ok) << url.toStdString();
    }
    EXPECT_EQ(session->getString("saved-m3u-data"), "");
}

int main(int argc, char** argv)
{
    // The application object must exist before any test, since the Qt event loop that
    // QCoro::waitFor runs, and the Qt objects the tests create, need one.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
