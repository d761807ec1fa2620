// Loading an M3U playlist's programme guide through a local HTTP server: read as it
// arrives, saved only when whole, served from the saved copy on a later start, refreshed
// when its period is over, and never replaced by a broken download.
#include "repositories/content/content_repository.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zlib.h>

#include "box_store/box_store.h"
#include "catalog/m3u_parser.h"
#include "catalog/xmltv_guide.h"
#include "catalog/m3u_saved_copy.h"
#include "catalog/xtream_readers.h"
#include "core/globals.h"
#include "repositories/storage_repository.h"

namespace {

// A fixed local time that every guide is built around and that the fixture clock starts from, so
// "on air" does not depend on when the test runs.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 30));

QByteArray gzipped(const QByteArray& text)
{
    z_stream zs{};
    // 16 + MAX_WBITS asks zlib for a gzip wrapper instead of a bare zlib stream, which is what a
    // .gz guide address serves.
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the compressed data. The extra 32 bytes leave room for the gzip header
    // and trailer, so one Z_FINISH call can write the whole stream.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(text.size())) + 32), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // The buffer was sized for the worst case, so it is cut to the bytes zlib actually produced.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray xmltvTime(const QDateTime& t)
{
    // XMLTV times are digits plus a zone offset. On a machine set to UTC, kNow.addSecs(-1800)
    // gives "20240305140000 +0000".
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000";
}

// A guide around kNow: the programme on air, the next one, and `padding` bytes of comment.
QByteArray guide(const char* channelId, const char* title, qsizetype padding = 0)
{
    QByteArray g = "<?xml version=\"1.0\"?><tv><channel id=\"" + QByteArray(channelId) +
                   "\"><display-name>Some Name</display-name></channel>";
    // The padding only grows the body. For example, 600 * 1024 dots push /b.xml past 256 KiB, and
    // 2 << 20 (2 MiB) pushes a guide past the 1 MiB limit set in SetUp.
    g += "<!--" + QByteArray(padding, '.') + "-->";
    // This programme runs from 30 minutes before kNow to 30 minutes after it, so it is the one on
    // air while the clock reads kNow.
    g += "<programme start=\"" + xmltvTime(kNow.addSecs(-1800)) + "\" stop=\"" + xmltvTime(kNow.addSecs(1800)) +
         "\" channel=\"" + channelId + "\"><title>" + title + "</title><desc>About it</desc></programme>";
    g += "<programme start=\"" + xmltvTime(kNow.addSecs(1800)) + "\" stop=\"" + xmltvTime(kNow.addSecs(5400)) +
         "\" channel=\"" + channelId + "\"><title>Later</title></programme></tv>\n";
    return g;
}

// Serves one answer per path on the loopback address.
class GuideServer : public QObject {
public:
    // One canned HTTP reply. Content-Length always announces the full body, so sendOnly produces a
    // body that is visibly short rather than one that is merely small.
    struct Answer {
        int status = 200;
        QByteArray body;
        qsizetype sendOnly = -1;  // then close (or stall) with the rest unsent
        bool stall = false;       // keep the connection open without sending more
    };

    GuideServer()
    {
        // Port 0 lets the system pick a free port; url() reads it back with serverPort().
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Parenting each socket to the server frees it together with the server at the end
                // of the test.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }
    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
    }
    QHash<QByteArray, Answer> answers;
    int requests = 0;

private:
    void answer(QTcpSocket* socket)
    {
        // A request can arrive in several readyRead chunks. The bytes are collected per socket
        // until the blank line that ends the headers shows up, and only then is a reply sent.
        QByteArray& pending = pending_[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n")) return;
        ++requests;
        // The request line reads "GET /path?query HTTP/1.1", so element 1 is the path together
        // with its query string. That is why the Xtream answer below is keyed by the full query.
        const QByteArray path = pending.split(' ').value(1);
        // Any path without an answer gets a 404; /missing.xml relies on this.
        const Answer a = answers.value(path, Answer{404, "not here"});
        socket->write("HTTP/1.1 " + QByteArray::number(a.status) +
                      " X\r\nContent-Type: application/xml\r\n"
                      "Content-Length: " +
                      QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(a.sendOnly >= 0 ? a.body.left(a.sendOnly) : a.body);
        // Without stall, the socket closes once the queued bytes are written. With stall, the
        // client must give up by itself.
        if (!a.stall) socket->disconnectFromHost();
    }
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// The guide's channel id is "one.uk" while this gives "ONE.UK". The tests expect the two to match
// anyway.
ChannelPtr channel(const char* epgId, const char* name)
{
    auto c = std::make_shared<ChannelModel>();
    c->epgId = QString::fromUtf8(epgId);
    c->title = QString::fromUtf8(name);
    return c;
}

class GuideLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // localDataPath must point at the fresh temporary directory before the storage is
        // initialised, so each test starts with an empty store.
        resetGlobals();
        localDataPath = dir.path();
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        session = QCoro::waitFor(storage.initDataStorage("7"));
        ASSERT_TRUE(session);
        // A period of "1": ten minutes after a load the saved guide is still served, and a day or
        // 25 hours later it is downloaded again.
        storage.saveCoreData("content-update-period", "1");
        // The lambda reads the fixture's clock member each time it is called, so a test moves the
        // repository's time by assigning to clock.
        repo.setClock([this] { return clock; });
        repo.setGuideLimits(1 << 20, std::chrono::milliseconds(500), std::chrono::seconds(20));
        server.answers["/a.xml.gz"] = {200, gzipped(guide("one.uk", "News &amp; Weather"))};
        server.answers["/b.xml"] = {200, guide("news.us", "Headlines", 600 * 1024)};
    }
    // Closing every box lets the next test open its own store in a new directory.
    void TearDown() override { boxstore::BoxStore::instance().closeAll(); }

    GuideLoadResult load(ContentRepository& r, const QStringList& urls)
    {
        // waitFor spins the event loop, which the in-process server needs in order to answer on
        // the same thread.
        return QCoro::waitFor(r.loadM3uGuide(urls, channels, session));
    }
    // The title of the programme on air, or of the first one when none is.
    QString title(const ContentRepository& r, const ChannelPtr& c)
    {
        const ProgramsResult p = r.guidePrograms(*c);
        ProgramPtr shown = p.currentProgram;
        // After the clock has moved a day ahead, nothing is on air, so the first programme stands
        // in for the current one.
        if (!shown && p.programs && !p.programs->isEmpty()) shown = p.programs->first();
        if (!shown) return QStringLiteral("<none>");
        // Titles are stored as written in the XML, so "News &amp; Weather" decodes to "News &
        // Weather".
        return tavlo::xtream::decodeProgramText(shown->title).value_or(QStringLiteral("<bad>"));
    }

    QTemporaryDir dir;
    StorageRepository storage;
    SessionPtr session;
    ContentRepository repo{&storage};
    QDateTime clock = kNow;
    GuideServer server;
    const ChannelPtr bbc = channel("ONE.UK", "BBC One HD");
    const ChannelPtr cnn = channel("news.us", "CNN");
    // The third channel has no guide id, so only two channels can ever match.
    const ChannelList channels{bbc, cnn, channel("", "No Guide")};
};

}  // namespace

TEST_F(GuideLoad, ReadsEveryAddressSavesTheGuideAndServesItOnTheNextStart)
{
    QList<qint64> progress;
    repo.setGuideProgressHandler([&progress](qint64 bytes) { progress << bytes; });
    EXPECT_FALSE(repo.hasGuide());
    const GuideLoadResult r = load(repo, {server.url("/a.xml.gz"), server.url("/b.xml")});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.refreshed);
    EXPECT_FALSE(r.fromSavedCopy);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.channelsMatched, 2);
    // Two programmes from each of the two guides.
    EXPECT_EQ(r.programmesKept, 4);
    // Bytes are counted as they came over the wire: the gzip size of /a.xml.gz, not its unpacked
    // size.
    EXPECT_EQ(r.bytesRead, server.answers["/a.xml.gz"].body.size() + server.answers["/b.xml"].body.size());
    // Pending events are delivered before the progress list is checked.
    QCoreApplication::processEvents();
    ASSERT_FALSE(progress.isEmpty());  // the second body is over 256 KiB
    EXPECT_LE(progress.last(), r.bytesRead);
    EXPECT_EQ(title(repo, bbc), "News & Weather");
    EXPECT_EQ(title(repo, cnn), "Headlines");
    const ProgramsResult none = repo.guidePrograms(*channels[2]);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(session->getString(ContentRepository::guideDataKey()).isEmpty());

    // A later start takes the saved guide without a request while its period runs.
    const int requests = server.requests;
    // A second repository on the same storage and session has no guide in memory, so anything it
    // shows must come from the saved copy.
    ContentRepository later(&storage);
    later.setClock([this] { return clock.addSecs(600); });
    const GuideLoadResult again = QCoro::waitFor(later.loadM3uGuide({server.url("/a.xml.gz")}, channels, session));
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.fromSavedCopy);
    EXPECT_FALSE(again.refreshed);
    EXPECT_EQ(server.requests, requests);
    EXPECT_EQ(title(later, bbc), "News & Weather");

    // Once the period is over it is read again, and replaced.
    server.answers["/a.xml.gz"] = {200, gzipped(guide("one.uk", "Fresh"))};
    clock = kNow.addDays(1);
    const GuideLoadResult refreshed = load(repo, {server.url("/a.xml.gz")});
    EXPECT_TRUE(refreshed.refreshed);
    EXPECT_GT(server.requests, requests);
    // The new guide lies a day before the clock: its programmes have ended.
    EXPECT_TRUE(repo.guidePrograms(*bbc).programs.has_value());
    // Another channel set is read again too, even within the period.
    const int before = server.requests;
    // Only the channel list and the address change here, and the clock is the one that just
    // refreshed, yet exactly one new request is made.
    const GuideLoadResult other = QCoro::waitFor(repo.loadM3uGuide({server.url("/b.xml")}, {cnn}, session));
    EXPECT_TRUE(other.refreshed);
    EXPECT_EQ(server.requests, before + 1);
}

TEST_F(GuideLoad, ABrokenDownloadNeverReplacesTheSavedGuide)
{
    // The first load saves a whole guide to compare against.
    ASSERT_TRUE(load(repo, {server.url("/a.xml.gz")}).refreshed);
    const QString saved = session->getString(ContentRepository::guideDataKey());
    ASSERT_FALSE(saved.isEmpty());
    clock = kNow.addSecs(25 * 3600);  // the period is over: every load below downloads

    const QByteArray whole = guide("one.uk", "Broken");
    // Each case breaks the download a different way. Dropping six bytes of the gzip stream cuts
    // into its trailer. The HTML page arrives with status 200. "stalls" sends 100 bytes and then
    // keeps the connection open.
    struct Case {
        const char* name;
        GuideServer::Answer answer;
    } cases[] = {
        {"cut off", {200, whole, whole.size() / 2}},
        {"gzip cut off", {200, gzipped(whole), gzipped(whole).size() - 6}},
        {"an HTML page", {200, "<html><body>Please log in</body></html>"}},
        {"not found", {404, whole}},
        {"too large", {200, guide("one.uk", "Huge", 2 << 20)}},
        {"stalls", {200, whole, 100, true}},
    };
    for (const auto& c : cases) {
        server.answers["/broken.xml"] = c.answer;
        const GuideLoadResult r = load(repo, {server.url("/broken.xml")});
        // ok comes from the earlier guide still being served, not from the download.
        EXPECT_TRUE(r.ok) << c.name;  // the saved guide stays in use
        EXPECT_TRUE(r.fromSavedCopy) << c.name;
        EXPECT_FALSE(r.refreshed) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        EXPECT_EQ(session->getString(ContentRepository::guideDataKey()), saved) << c.name;
        EXPECT_EQ(title(repo, bbc), "News & Weather") << c.name;
    }
    // One good address and one broken one: still not saved.
    const GuideLoadResult mixed = load(repo, {server.url("/b.xml"), server.url("/missing.xml")});
    EXPECT_FALSE(mixed.refreshed);
    EXPECT_EQ(session->getString(ContentRepository::guideDataKey()), saved);
}

TEST_F(GuideLoad, WithoutASavedGuideAPartialOneIsUsedButNotSaved)
{
    const QByteArray whole = guide("one.uk", "Partial");
    // The cut falls right at the last programme, so the programme on air arrives complete and the
    // next one is missing.
    server.answers["/cut.xml"] = {200, whole, whole.lastIndexOf("<programme")};
    // The file address is refused with an error and not read; the partial HTTP guide is still
    // shown.
    const GuideLoadResult r = load(repo, {server.url("/cut.xml"), QStringLiteral("file:///etc/passwd")});
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.refreshed);
    EXPECT_TRUE(r.error.contains(QLatin1String("not an http or https address"))) << r.error.toStdString();
    EXPECT_EQ(title(repo, bbc), "Partial");
    EXPECT_TRUE(session->getString(ContentRepository::guideDataKey()).isEmpty());

    // A load superseded by clearGuide (the playlist changed) leaves nothing behind.
    auto running = repo.loadM3uGuide({server.url("/a.xml.gz")}, channels, session);
    repo.clearGuide();
    const GuideLoadResult dropped = QCoro::waitFor(std::move(running));
    EXPECT_FALSE(dropped.ok);
    EXPECT_FALSE(repo.hasGuide());
    EXPECT_TRUE(session->getString(ContentRepository::guideDataKey()).isEmpty());

    // No addresses: nothing to read.
    EXPECT_FALSE(load(repo, {}).ok);
}

TEST_F(GuideLoad, APlaylistsSavedCopyCarriesItsGuideAddressesAndTvgIds)
{
    // url-tvg in the header carries the guide address into the parsed playlist.
    const QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/a.xml.gz").toUtf8() +
                           "\"\r\n"
                           "#EXTINF:-1 tvg-id=\"one.uk\" tvg-logo=\"http://l/1.png\",BBC One HD\r\n"
                           "http://h/live/1.ts\r\n";
    // The update date is one hour before kNow, inside the one-day period, so parseM3U is expected
    // to use the saved copy. Nothing in this test serves the port-9 playlist address.
    storage.saveCoreData("saved-content-update-date", kNow.addSecs(-3600).toString("yyyy-MM-dd HH"));
    session->saveString(
        "saved-m3u-data",
        QString::fromUtf8(tavlo::encodeM3USavedCopy(std::string_view(m3u.constData(), std::size_t(m3u.size())))));
    const M3uContents parsed = QCoro::waitFor(repo.parseM3U(QStringLiteral("http://127.0.0.1:9/list.m3u"), session));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.guideUrls, QStringList{server.url("/a.xml.gz")});
    ASSERT_EQ(parsed.lists.channels.size(), 1);
    EXPECT_EQ(parsed.lists.channels[0]->epgId, "one.uk");
    EXPECT_EQ(parsed.lists.channels[0]->m3uUrl, "http://h/live/1.ts");

    const GuideLoadResult r = QCoro::waitFor(repo.loadM3uGuide(parsed.guideUrls, parsed.lists.channels, session));
    EXPECT_TRUE(r.refreshed);
    EXPECT_EQ(title(repo, parsed.lists.channels[0]), "News & Weather");
}

int main(int argc, char** argv)
{
    // The application object must exist before any test, since the sockets, the worker futures and
    // waitFor all need its event loop. Tests defined after main still register when the program
    // starts.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(GuideLoad, AnXtreamAccountReadsTheProvidersFullGuideAndKeepsItApart)
{
    // The account's guide address carries its credentials, escaped.
    PlaylistAccount account;
    // An empty path gives the server's base address, which the Xtream guide address is built on.
    account.serverUrl = server.url("");
    account.username = QStringLiteral("demo");
    // The ampersand in the password must reach the server escaped as %26, or it would end the
    // query parameter early.
    account.password = QStringLiteral("p&w");
    session = QCoro::waitFor(storage.initDataStorage("8", account));
    ASSERT_TRUE(session);
    EXPECT_EQ(ContentRepository::xtreamGuideUrl(session->account()).toString(),
              server.url("/xmltv.php?username=demo&password=p%26w"));
    // The answer is keyed by the path together with its escaped query, matching how GuideServer
    // reads request lines.
    server.answers["/xmltv.php?username=demo&password=p%26w"] = {200, gzipped(guide("one.uk", "Full guide"))};
    const GuideLoadResult r = QCoro::waitFor(repo.loadXtreamGuide(channels, session));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.refreshed);
    EXPECT_EQ(title(repo, bbc), "Full guide");
    EXPECT_EQ(repo.guide()->programmeCount(), 2u);
    EXPECT_FALSE(repo.guideEvents()->failed());
    // Saved under its own key, read again on the next start without a request.
    EXPECT_FALSE(session->getString(ContentRepository::xtreamGuideDataKey()).isEmpty());
    // The Xtream guide is kept under its own key, so the M3U guide key of this session stays
    // empty.
    EXPECT_TRUE(session->getString(ContentRepository::guideDataKey()).isEmpty());
    const int asked = server.requests;
    ContentRepository again{&storage};
    again.setClock([this] { return clock; });
    const GuideLoadResult second = QCoro::waitFor(again.loadXtreamGuide(channels, session));
    EXPECT_TRUE(second.fromSavedCopy);
    EXPECT_EQ(server.requests, asked);

    // A provider whose guide fails: nothing to use, and the screens are told.
    session = QCoro::waitFor(storage.initDataStorage("9"));
    ASSERT_TRUE(session);
    server.answers["/xmltv.php?username=demo&password=p%26w"] = {500, "no"};
    ContentRepository failing{&storage};
    failing.setClock([this] { return clock; });
    const GuideLoadResult failed = QCoro::waitFor(failing.loadXtreamGuide(channels, session));
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failing.hasGuide());
    // The failure is reported through the guide events as well as in the result.
    EXPECT_TRUE(failing.guideEvents()->failed());
}
