// Replies the local provider does not give: bodies labelled with other content types, and
// programme guides around a fixed clock. A tiny loopback HTTP server answers every request
// with the body and type registered for its action.
#include <QCoreApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

#include "box_store/box_store.h"
#include "core/app_settings.h"
#include "core/globals.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage_repository.h"

namespace {

// A loopback HTTP server that buffers each connection until its headers end, then answers
// according to a substring match on the request target.
class StubServer : public QObject {
public:
    struct Reply {
        QByteArray type;
        QByteArray body;
    };

    StubServer()
    {
        // Port 0 asks the system for a free port, which base() reads back through serverPort().
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several connections, so the loop drains every
            // pending one.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // The socket is the context object, so the connection ends with it. readyRead may
                // fire several times for one request, which is why answer() buffers in pending_.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                // Each socket frees itself once answer() has closed it.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Requests whose target contains `match` get this reply (the longest match counts);
    // others get 404.
    void on(const QByteArray& match, QByteArray type, QByteArray body) { replies_[match] = {type, body}; }

private:
    // Only the request line matters: any request body is ignored, and the answer goes out once the
    // blank line after the headers arrives.
    void answer(QTcpSocket* socket)
    {
        // operator[] creates an empty buffer on the socket's first read.
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        // "GET /path?x HTTP/1.1" split on spaces gives the target at index 1. With fewer parts
        // value(1) is empty, no key matches it, and the reply is a 404.
        const QByteArray target = buffer.split(' ').value(1);
        // The entry goes before the reply, so pending_ never keeps the pointer of a socket that is
        // about to be deleted.
        pending_.remove(socket);
        QByteArray response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // For the target ".../movie_credits", both "/credits" (8 bytes) and "/movie_credits" (14
        // bytes) match, and the 14-byte key wins whatever the hash order. Keys of equal length
        // keep the first one found.
        qsizetype best = -1;  // the longest matching key wins
        for (auto it = replies_.cbegin(); it != replies_.cend(); ++it) {
            if (!target.contains(it.key()) || it.key().size() <= best) continue;
            best = it.key().size();
            // Content-Length comes from the body's size, and "Connection: close" with the
            // disconnect below ends the exchange.
            response = "HTTP/1.1 200 OK\r\nContent-Type: " + it->type +
                       "\r\nContent-Length: " + QByteArray::number(it->body.size()) + "\r\nConnection: close\r\n\r\n" +
                       it->body;
        }
        socket->write(response);
        // disconnectFromHost lets pending data be written before the socket closes.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    // on() with an existing key replaces its reply, which the tests use to change a reply between
    // calls.
    QHash<QByteArray, Reply> replies_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// Stores the task's result so that a plain function can poll for it.
template <class T>
QCoro::Task<void> into(QCoro::Task<T> task, std::optional<T>* out)
{
    *out = co_await std::move(task);
}

// Runs a task to completion on the test thread, with qWaitFor running the event loop so the stub
// can answer. It waits at most 20 s.
template <class T>
T await(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    auto* runner = new QCoro::Task<void>(into(std::move(task), out.get()));
    const bool done = QTest::qWaitFor([&] { return out->has_value(); }, 20000);
    EXPECT_TRUE(done);
    // On timeout the test fails through EXPECT_TRUE and receives a default T.
    if (!done) return T();  // the runner is left alive: it may still resume
    delete runner;
    return **out;
}

class ReplyShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets globals, then the data folder, then the core storage, then a session for account
        // "1" whose API address points at the stub.
        resetGlobals();
        localDataPath = dir.path();
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        session = QCoro::waitFor(storage.initDataStorage("1", account()));
        ASSERT_TRUE(session);
        // Both timeouts are below await's 20 s, so a request that hangs ends before the wait does.
        repo.setTimeouts(std::chrono::milliseconds(3000), std::chrono::milliseconds(10000));
    }
    // The storage is closed here, before the members go; dir is declared first, so it is destroyed
    // last.
    void TearDown() override { boxstore::BoxStore::instance().closeAll(); }
    // The stub's account, as login settles it.
    PlaylistAccount account()
    {
        PlaylistAccount a;
        // Requests go to this address, and each test registers the action names that appear in
        // their targets.
        a.playerApiUrl = stub.base() + "/player_api.php?username=u&password=p";
        return a;
    }

    QTemporaryDir dir;
    StorageRepository storage;
    SessionPtr session;
    StubServer stub;
    // Declared after storage, whose address it receives, and after stub.
    ContentRepository repo{&storage};
};

const QByteArray kHtml = "text/html; charset=UTF-8";
const QByteArray kJson = "application/json";

}  // namespace

// The same JSON labelled as HTML is accepted for categories and movies but refused for live
// streams until it is labelled as JSON. The four categories expected come from one served category
// plus entries the repository adds.
TEST_F(ReplyShapes, ListsLabelledAsTextAreReadExceptTheLiveStreams)
{
    stub.on("get_vod_categories", kHtml, R"([{"category_id":"1","category_name":"Drama"}])");
    stub.on("get_vod_streams", kHtml, R"([{"stream_id":5,"name":"Five"}])");
    stub.on("get_live_streams", kHtml, R"([{"stream_id":9,"name":"Nine"}])");
    EXPECT_EQ(await(repo.getCategories(ContentsType::movie, session)).size(), 4);
    EXPECT_EQ(await(repo.getContents(ContentsType::movie, session)).size(), 1);
    EXPECT_TRUE(await(repo.getChannels(session)).isEmpty()) << "the live list must come labelled as JSON";
    // A refused list leaves nothing saved.
    EXPECT_EQ(session->getString("saved-channels"), "");

    // Re-registering the action replaces the HTML-labelled reply.
    stub.on("get_live_streams", kJson, R"([{"stream_id":9,"name":"Nine"}])");
    EXPECT_EQ(await(repo.getChannels(session)).size(), 1);
    EXPECT_EQ(session->getString("saved-channels"), R"([{"stream_id":9,"name":"Nine"}])");
}

TEST_F(ReplyShapes, AnEmptyListIsNotKeptAndThePseudoCategoriesNeedACategory)
{
    // An empty list yields no categories at all, not even added ones, and nothing is saved.
    stub.on("get_series_categories", kJson, "[]");
    EXPECT_TRUE(await(repo.getCategories(ContentsType::series, session)).isEmpty());
    EXPECT_EQ(session->getString("saved-series-categories"), "");
}

TEST_F(ReplyShapes, AListWithABadElementGivesNothingAndIsNotKept)
{
    // Only a whole list replaces a saved copy.
    stub.on("get_vod_streams", kJson, R"([{"stream_id":5,"name":"Five"},{"stream_id":6,"stream_icon":6}])");
    // The second element's numeric "stream_icon" is enough to discard the first, valid element as
    // well.
    EXPECT_TRUE(await(repo.getContents(ContentsType::movie, session)).isEmpty());
    EXPECT_TRUE(session->getString("saved-movies").isEmpty());
}

TEST_F(ReplyShapes, AnAnswerThatIsNoPlaylistIsNotKept)
{
    // An HTML page served for a playlist address.
    stub.on("/page.m3u", kHtml, "<!DOCTYPE html><html><body>Not found</body></html>");
    EXPECT_FALSE(await(repo.parseM3U(stub.base() + "/page.m3u", session)).ok);
    EXPECT_TRUE(session->getString("saved-m3u-data").isEmpty());
}

TEST_F(ReplyShapes, APlaylistMustComeAsText)
{
    const QByteArray m3u = "#EXTM3U\n#EXTINF:-1 tvg-name=\"One\" group-title=\"News\",One\nhttp://x/live/1.ts\n";
    stub.on("/list.m3u", kJson, m3u);
    // Valid M3U text labelled as JSON is refused.
    EXPECT_FALSE(await(repo.parseM3U(stub.base() + "/list.m3u", session)).ok);
    // The same bytes labelled "audio/x-mpegurl" are accepted.
    stub.on("/list.m3u", "audio/x-mpegurl", m3u);
    const M3uContents parsed = await(repo.parseM3U(stub.base() + "/list.m3u", session));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.lists.channels.size(), 1);
}

TEST_F(ReplyShapes, TheProgrammeOnAirStartsBeforeNowAndEndsAfterIt)
{
    // A fixed clock makes "now" the same for every case; the session is rebuilt with a 3600 s
    // offset.
    const QDateTime now(QDate(2024, 3, 5), QTime(20, 0, 0));
    repo.setClock([now] { return now; });
    PlaylistAccount behind = account();
    behind.serverTimeOffset = 3600;  // the panel's clock runs an hour behind the true time
    // Listing "a" runs 19:00–20:00 local; adding 3600 s gives 20:00–21:00, which starts exactly at
    // now and so is not on air. Listing "b" becomes 19:30–20:30, which spans now and is the
    // current one.
    session = QCoro::waitFor(storage.initDataStorage("1", behind));  // the session learned it at login
    ASSERT_TRUE(session);
    auto listing = [](const char* id, const char* start, const char* end) {
        return QByteArray(R"({"id":")") + id + R"(","title":"VA==","description":"","start":")" + start +
               R"(","end":")" + end + R"("})";
    };
    struct Case {
        const char* name;
        QByteArray body;
        // -1 stands for a null "programs"; a list with zero entries would be 0.
        int programs;         // -1: no "programs" at all
        const char* current;  // "" : none
    };
    const Case cases[] = {
        // Local 19:00 + 1 h is exactly now: not yet on air; the next one is.
        {"starts exactly now",
         "{\"epg_listings\":[" + listing("a", "2024-03-05 19:00:00", "2024-03-05 20:00:00") + "," +
             listing("b", "2024-03-05 18:30:00", "2024-03-05 19:30:00") + "]}",
         2, "b"},
        {"all past", "{\"epg_listings\":[" + listing("a", "2024-03-05 17:00:00", "2024-03-05 18:00:00") + "]}", 1, ""},
        {"no listings", "{\"js\":[]}", -1, ""},
        {"a listing without times", R"({"epg_listings":[{"id":"a","description":""}]})", -1, ""},
        {"a list instead of an object", "[]", -1, ""},
    };
    // Every case reuses the same action key, and on() replaces the previous body.
    for (const Case& c : cases) {
        stub.on("get_simple_data_table", kJson, c.body);
        const ProgramsResult r = await(repo.getPrograms("7", session));
        SCOPED_TRACE(c.name);
        // Tells a null list apart from an empty one.
        EXPECT_EQ(r.programs ? int(r.programs->size()) : -1, c.programs);
        EXPECT_EQ(r.currentProgram ? r.currentProgram->id : QString(), QString::fromLatin1(c.current));
    }
    // The times become true Unix seconds.
    stub.on("get_simple_data_table", kJson,
            "{\"epg_listings\":[" + listing("a", "2024-03-05 19:30:00", "2024-03-05 20:30:00") + "]}");
    const ProgramsResult r = await(repo.getPrograms("7", session));
    ASSERT_TRUE(r.programs && r.programs->size() == 1);
    // A listing at 19:30 local becomes its epoch seconds plus the 3600 s offset.
    EXPECT_EQ(r.programs->at(0)->startTimestamp.toLongLong(),
              QDateTime(QDate(2024, 3, 5), QTime(19, 30)).toSecsSinceEpoch() + 3600);
}

TEST_F(ReplyShapes, DetailsMustBeAnObject)
{
    stub.on("get_vod_info", kJson, R"({"info":{"name":"X"},"movie_data":{}})");
    EXPECT_EQ(await(repo.getDetails(ContentsType::movie, "5", session)), R"({"info":{"name":"X"},"movie_data":{}})");
    stub.on("get_series_info", kJson, "[]");
    EXPECT_TRUE(await(repo.getDetails(ContentsType::series, "5", session)).isEmpty());
}

TEST_F(ReplyShapes, MovieDatabaseRepliesWithoutACastListGiveNothing)
{
    // Points the movie-database settings at the stub's "/tmdb" prefix and gives them an image base
    // and a key.
    AppSettings::instance().tmdbApiBase = stub.base() + "/tmdb";
    AppSettings::instance().tmdbImageBase = "https://img.example";
    tmdbApiKey = "k";
    struct Case {
        const char* body;
        int count;
    };
    // Only the case with a list of objects whose names are text gives entries. Any non-object
    // element or non-text name empties the whole list.
    const Case cases[] = {
        {"{}", 0},
        {R"({"id":5,"cast":null})", 0},
        {R"({"id":5,"crew":[]})", 0},
        {R"({"cast":[{"id":1,"name":"A","profile_path":"/a.jpg"},{"id":2,"popularity":3.5}]})", 2},
        {R"({"cast":[{"id":1},7]})", 0},         // an element that is not an object
        {R"({"cast":[{"id":1,"name":5}]})", 0},  // a name that is not text
        {R"({"cast":{}})", 0},
        {"[]", 0},
    };
    for (const Case& c : cases) {
        stub.on("/credits", kJson, c.body);
        const CastList cast = await(repo.getCasts("550"));
        EXPECT_EQ(cast.size(), c.count) << c.body;
        if (c.count == 2) {
            // Image URL is the base, a fixed size path, then profile_path. Without profile_path,
            // as for the second entry, only the prefix remains, and a missing name gives "".
            EXPECT_EQ(cast[0]->image, "https://img.example/t/p/w220_and_h330_face/a.jpg");
            EXPECT_EQ(cast[1]->image, "https://img.example/t/p/w220_and_h330_face");
            EXPECT_EQ(cast[1]->name, "");
        }
    }
    // "/credits" is still registered and also matches this target, but the longer "/movie_credits"
    // wins.
    stub.on("/movie_credits", kJson, R"({"cast":[{"id":9,"title":"T","poster_path":"/p.jpg"}]})");
    const CastMovieList films = await(repo.getMoviesOfCast("1"));
    ASSERT_EQ(films.size(), 1);
    // A missing vote average comes back as "0.0".
    EXPECT_EQ(films[0]->voteAverage, "0.0");
    EXPECT_EQ(films[0]->poster, "https://img.example/t/p/w220_and_h330_face/p.jpg");
    EXPECT_TRUE(await(repo.getCasts("")).isEmpty()) << "no id, no request";
}

int main(int argc, char** argv)
{
    // The event loop that sockets and qWaitFor rely on needs a QCoreApplication.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
