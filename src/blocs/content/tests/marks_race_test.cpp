// Marks (favourite, watched, resume) while a worker reads the same records: a mark replaces
// the record with a changed copy, so a list a worker holds never changes under it. The live
// screen's real row and count functions run on a thread of their own while the UI thread
// toggles favourites through the content state; built with TAVLO_TSAN this is the
// ThreadSanitizer check of that promise, and without it the old records still prove it.
#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <thread>

#include "blocs/content/content_bloc.h"
#include "blocs/content/tests/bloc_test_support.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"
#include "ui/lists/channel_list_model.h"

namespace {

class MarksRace : public TempStorage {
protected:
    // A saved catalogue of `channels` live channels in two categories (and two movies).
    void saveCatalogue(int channels)
    {
        saveFresh("saved-movie-categories", R"([{"category_id":"5","category_name":"Drama"}])");
        session->saveString("saved-series-categories", R"([{"category_id":"6","category_name":"Kids"}])");
        session->saveString(
            "saved-channel-categories",
            R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"Sport"}])");
        session->saveString("saved-movies", R"([{"stream_id":7,"name":"Seven","category_id":"5"},
                                                   {"stream_id":8,"name":"Eight","category_id":"5"}])");
        session->saveString("saved-series", R"([{"series_id":3,"name":"Show","category_id":"6"}])");
        QString list = QStringLiteral("[");
        for (int i = 0; i < channels; ++i) {
            if (i) list += QLatin1Char(',');
            list +=
                QStringLiteral(R"({"stream_id":%1,"name":"Channel %1","category_id":"%2"})").arg(i + 1).arg(i % 2 + 1);
        }
        list += QLatin1Char(']');
        session->saveString("saved-channels", list);
    }

    ContentRepository repo{&storage};
    PlayerRepository player;
};

int likedCount(const ChannelList& channels)
{
    int n = 0;
    for (const ChannelPtr& c : channels) n += c->liked ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(MarksRace, FavouritesToggledWhileAWorkerFiltersAndCountsTheSameChannels)
{
    saveCatalogue(2000);
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    const ChannelList first = bloc.state().channels;
    ASSERT_EQ(first.size(), 2000);
    ASSERT_EQ(likedCount(first), 0);

    // The worker takes the newest list it is handed, as the live screen's row building does,
    // and filters and counts it over and over.
    std::mutex handOver;
    ChannelList latest = first;
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread worker([&] {
        ChannelRowsQuery favourites;
        favourites.categoryId = QStringLiteral("favorites");
        favourites.sort = QStringLiteral("a-z");
        ChannelRowsQuery news;
        news.categoryId = QStringLiteral("1");
        news.search = QStringLiteral("channel 1");
        while (!stop.load()) {
            ChannelList list;
            {
                std::lock_guard lock(handOver);
                list = latest;
            }
            const QVector<int> rows = channelRows(list, favourites);
            const CategoryCounts counts = channelCounts(list);
            // Within one list the rows and the count agree: no record changed between them.
            if (rows.size() != counts.value(QStringLiteral("favorites"))) {
                ADD_FAILURE() << "rows " << rows.size() << " against count " << counts.value("favorites");
                return;
            }
            channelRows(list, news);
            ++passes;
        }
    });

    // The UI thread toggles favourites of the first 50 channels, twice over: on, off, on.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 50; ++i) {
            bloc.liked(ContentsType::channel, QString::number(i + 1), round != 1);
            ASSERT_TRUE(waitIdle(bloc));
            std::lock_guard lock(handOver);
            latest = bloc.state().channels;
        }
    }
    // Give the worker a pass over the last list.
    const int before = passes.load();
    for (int i = 0; i < 200 && passes.load() < before + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    worker.join();
    EXPECT_GT(passes.load(), 0);

    EXPECT_EQ(likedCount(bloc.state().channels), 50);
    // The list the worker was first handed is as it was: its records were never written.
    EXPECT_EQ(likedCount(first), 0);
    // And the marks are stored: a fresh load reads them back.
    ContentRepository again(&storage);
    ContentBloc reloaded(&again, &player, &storage);
    reloaded.setSession(session);
    reloaded.loadContents();
    ASSERT_TRUE(waitIdle(reloaded));
    EXPECT_EQ(likedCount(reloaded.state().channels), 50);
}

TEST_F(MarksRace, EveryMarkReplacesItsRecordAndLeavesTheOldOneUnchanged)
{
    saveCatalogue(4);
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));

    struct Case {
        const char* name;
        std::function<void()> mark;
        std::function<bool(const ContentState&)> changed;  // the mark shows in the state
        bool movie;                                        // a movie record (else channel "1")
    };
    const Case cases[] = {
        {"favourite movie", [&] { bloc.liked(ContentsType::movie, "7", true); },
         [](const ContentState& s) { return s.movies[0]->liked; }, true},
        {"watched movie", [&] { bloc.watched(ContentsType::movie, "7"); },
         [](const ContentState& s) { return s.movies[0]->watched; }, true},
        {"resume position", [&] { bloc.addToContinueMovies("7", 0.4); },
         [](const ContentState& s) { return s.movies[0]->progress == 0.4; }, true},
        {"history cleared", [&] { bloc.clearLocalContent(ContentsType::movie, {"7"}); },
         [](const ContentState& s) { return !s.movies[0]->watched && s.movies[0]->progress == 0.0; }, true},
        {"watched channel", [&] { bloc.watched(ContentsType::channel, "1"); },
         [](const ContentState& s) { return s.channels[0]->watched; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContentState before = bloc.state();
        const ContentModel movieBefore = *before.movies[0];
        const ChannelModel channelBefore = *before.channels[0];
        c.mark();
        ASSERT_TRUE(waitIdle(bloc));
        const ContentState& after = bloc.state();
        EXPECT_TRUE(c.changed(after));
        if (c.movie) {
            EXPECT_NE(after.movies[0].get(), before.movies[0].get()) << "the record was changed in place";
            EXPECT_EQ(after.movies[1].get(), before.movies[1].get()) << "an unmarked record was copied";
        } else {
            EXPECT_NE(after.channels[0].get(), before.channels[0].get());
        }
        // The records of the earlier state read as they did.
        EXPECT_EQ(before.movies[0]->liked, movieBefore.liked);
        EXPECT_EQ(before.movies[0]->watched, movieBefore.watched);
        EXPECT_EQ(before.movies[0]->progress, movieBefore.progress);
        EXPECT_EQ(before.channels[0]->watched, channelBefore.watched);
    }
}

int main(int argc, char** argv)
{
    return runAllTests(argc, argv);
}
