// The pipeline against a loopback server: sizes, bad answers and their memory, the disk
// cache, shared downloads, cancellation and shutdown.
#include "images/image_pipeline.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <optional>

#include "images/net_image.h"
#include "images/tests/picture_server.h"

using namespace images;
using namespace std::chrono_literals;

namespace {

// Collects the answer of one request, whichever thread gives it.
struct Answer {
    // Every read and write goes through the mutex because the callback may run on another thread
    // while the test thread polls.
    QMutex mutex;
    std::optional<ImageResult> result;
    int calls = 0;

    ImagePipeline::Callback callback(const std::shared_ptr<Answer>& self)
    {
        // The lambda captures the shared pointer, so the Answer outlives the test's own handle for
        // as long as the pipeline holds the callback.
        return [self](ImageResult r) {
            QMutexLocker locker(&self->mutex);
            // calls counts every invocation, so tests can tell a request never answered from one
            // answered twice.
            ++self->calls;
            self->result = std::move(r);
        };
    }
    bool done()
    {
        QMutexLocker locker(&mutex);
        return result.has_value();
    }
    int callCount()
    {
        QMutexLocker locker(&mutex);
        return calls;
    }
};

// Stands in for the network where none may be used; counts what it was asked.
class RecordingFetcher : public ImageFetcher {
public:
    explicit RecordingFetcher(std::atomic<int>& fetches) : fetches_(fetches) {}
    // Answers synchronously inside fetch with NetworkError and returns the running count as the
    // id, so any address that reaches it shows in the counter.
    Id fetch(const QUrl&, Done done) override
    {
        ++fetches_;
        done(FetchResult{FetchOutcome::NetworkError, {}, 0, QStringLiteral("no network here")});
        return quint64(fetches_.load());
    }
    void cancel(Id) override {}
    void shutdown() override {}

private:
    std::atomic<int>& fetches_;
};

class Pipeline : public ::testing::Test {
protected:
    // Idle 1000 ms and total 3000 ms make the hanging and trickling server paths fail within
    // seconds, and their error texts quote these figures; the clock reads the fixture's now, so a
    // test moves time by changing that member.
    ImagePipelineSettings settings()
    {
        ImagePipelineSettings s;
        s.cacheFolder = dir.path() + QStringLiteral("/image-cache");
        s.fetch.idle = 1000ms;
        s.fetch.total = 3000ms;
        s.fetch.maxBytes = 1024 * 1024;
        s.clock = [this] { return now; };
        return s;
    }
    std::unique_ptr<ImagePipeline> make(ImagePipelineSettings s)
    {
        return std::make_unique<ImagePipeline>(std::move(s));
    }
    std::unique_ptr<ImagePipeline> make() { return make(settings()); }

    std::shared_ptr<Answer> ask(ImagePipeline& p, const QString& address, QSize size = {}, FitMode mode = FitMode::Fit,
                                ImagePipeline::Ticket* ticket = nullptr)
    {
        auto answer = std::make_shared<Answer>();
        const auto t = p.request(ImageRequest{address, size, mode}, answer->callback(answer));
        if (ticket) *ticket = t;
        return answer;
    }
    ImageResult load(ImagePipeline& p, const QString& address, QSize size = {}, FitMode mode = FitMode::Fit)
    {
        auto answer = ask(p, address, size, mode);
        // qWaitFor keeps processing events while waiting, which the network replies need; after 10
        // s a made-up "no answer" result makes the test's checks fail.
        if (!QTest::qWaitFor([&] { return answer->done(); }, 10000))
            return ImageResult{QImage(), QStringLiteral("no answer")};
        QMutexLocker locker(&answer->mutex);
        return *answer->result;
    }
    // A reference dynamic_cast throws std::bad_cast if the pipeline's fetcher is another type.
    static NetworkImageFetcher& network(ImagePipeline& p) { return dynamic_cast<NetworkImageFetcher&>(p.fetcher()); }

    QTemporaryDir dir;
    PictureServer server;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1h;
};

}  // namespace

TEST_F(Pipeline, DecodesAtTheRequestedSize)
{
    auto p = make();
    struct Case {
        const char* path;
        QSize size;
        FitMode mode;
        QSize expected;
    } cases[] = {
        {"/png/600x900/poster", {150, 225}, FitMode::Fit, {150, 225}},
        {"/jpeg/2000x3000/poster", {150, 225}, FitMode::Fit, {150, 225}},
        {"/png/600x900/square", {150, 150}, FitMode::Fit, {100, 150}},
        {"/jpeg/600x900/square", {150, 150}, FitMode::Cover, {150, 225}},
        {"/png/64x32/logo", {}, FitMode::Fit, {64, 32}},
    };
    // One download per path; the 2000x3000 JPEG is scaled by 0.075 to 150x225, and the 64x32 logo
    // with no size stays as it is.
    for (const Case& c : cases) {
        const ImageResult result = load(*p, server.url(QLatin1String(c.path)), c.size, c.mode);
        ASSERT_TRUE(result.ok()) << c.path << ": " << result.error.toStdString();
        EXPECT_EQ(result.image.size(), c.expected) << c.path;
        EXPECT_EQ(server.hits(QLatin1String(c.path)), 1) << c.path;
    }
}

TEST_F(Pipeline, BadAnswersGiveAnErrorAndAreNotAskedForAgainForAWhile)
{
    auto p = make();
    // The ftp and file targets are percent-encoded so they travel as the redirect's to query
    // value.
    const QString ftp = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("ftp://127.0.0.1/x.png")));
    const QString file = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("file:///etc/hostname")));
    struct Case {
        QString path;
        const char* error;
    } cases[] = {
        {"/missing/logo.png", "HTTP 404"},          {"/text/logo.png", "not a picture"},
        {"/huge-declared/logo.png", "larger than"}, {"/huge-streamed/logo.png", "larger than"},
        {"/hang/logo.png", "no data for 1000 ms"},  {"/trickle/logo.png", "not complete after 3000 ms"},
        {"/redirect/a?to=" + ftp, "redirect"},      {"/redirect/b?to=" + file, "redirect"},
    };
    for (const Case& c : cases) {
        // The server counts hits by path only, so the query part is dropped before counting.
        const QString path = QUrl(server.url(c.path)).path();
        const ImageResult first = load(*p, server.url(c.path), QSize(100, 100));
        EXPECT_FALSE(first.ok()) << c.path.toStdString();
        EXPECT_TRUE(first.error.contains(QLatin1String(c.error)))
            << c.path.toStdString() << ": " << first.error.toStdString();
        EXPECT_EQ(server.hits(path), 1) << c.path.toStdString();

        // Remembered: answered at once, without a request.
        const quint64 started = p->stats().fetchesStarted;
        // No waiting here: a remembered failure must be answered inside request, and
        // fetchesStarted must not move.
        auto again = ask(*p, server.url(c.path), QSize(100, 100));
        EXPECT_TRUE(again->done()) << c.path.toStdString();
        EXPECT_FALSE(again->result->ok());
        EXPECT_EQ(p->stats().fetchesStarted, started);
    }
    // Gives any stray request 100 ms to reach the server before the counts are checked again.
    QTest::qWait(100);
    for (const Case& c : cases) EXPECT_EQ(server.hits(QUrl(server.url(c.path)).path()), 1) << c.path.toStdString();

    // After the memory of failures lapses the address is tried again.
    now += 10min;
    EXPECT_FALSE(load(*p, server.url(QStringLiteral("/missing/logo.png"))).ok());
    EXPECT_EQ(server.hits(QStringLiteral("/missing/logo.png")), 2);
}

TEST_F(Pipeline, FollowsRedirectsBetweenHttpAddresses)
{
    auto p = make();
    // The target is percent-encoded into the first address; the 60x90 picture fitted into 30x45 is
    // halved.
    const QString target = server.url(QStringLiteral("/png/60x90/moved"));
    const ImageResult result =
        load(*p, server.url("/redirect/r?to=" + QString::fromLatin1(QUrl::toPercentEncoding(target))), QSize(30, 45));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.image.size(), QSize(30, 45));
    EXPECT_EQ(server.hits(QStringLiteral("/png/60x90/moved")), 1);
}

TEST_F(Pipeline, AddressesOtherThanHttpNeverReachTheNetwork)
{
    std::atomic<int> fetches = 0;
    ImagePipeline p(settings(), std::make_unique<RecordingFetcher>(fetches));
    const char* addresses[] = {"",
                               "   ",
                               "logo.png",
                               "/var/cache/logo.png",
                               "file:///etc/passwd",
                               "qrc:/assets/images/logo.png",
                               "ftp://example.test/logo.png",
                               "data:image/png;base64,iVBORw0KGgo=",
                               "javascript:alert(1)",
                               "http://",
                               "https:///no-host.png",
                               "image://net/http%3A%2F%2Fexample.test%2Fa.png"};
    for (const char* address : addresses) {
        auto answer = std::make_shared<Answer>();
        p.request(ImageRequest{QString::fromUtf8(address), QSize(10, 10)}, answer->callback(answer));
        EXPECT_TRUE(answer->done()) << address;  // at once
        EXPECT_FALSE(answer->result->ok()) << address;
        EXPECT_TRUE(NetImage::imageUrl(QString::fromUtf8(address)).isEmpty()) << address;
    }
    // The recording fetcher was never called, and no request is left pending.
    EXPECT_EQ(fetches.load(), 0);
    EXPECT_EQ(p.stats().pending, 0);
}

TEST_F(Pipeline, TheDiskCacheServesLaterRequestsWithoutTheNetwork)
{
    const QString address = server.url(QStringLiteral("/png/600x900/cached"));
    {
        // The first load downloads and stores the raw bytes on disk; a second size decodes those
        // bytes again and counts a disk hit, and repeating that size comes from the decoded memory
        // cache.
        auto p = make();
        const ImageResult first = load(*p, address, QSize(150, 225));
        ASSERT_TRUE(first.ok()) << first.error.toStdString();
        // Another size: decoded again from the disk.
        const ImageResult smaller = load(*p, address, QSize(60, 90));
        ASSERT_TRUE(smaller.ok());
        EXPECT_EQ(smaller.image.size(), QSize(60, 90));
        EXPECT_EQ(p->stats().diskHits, 1u);
        // The same size again: from memory.
        ASSERT_TRUE(load(*p, address, QSize(60, 90)).ok());
        EXPECT_EQ(p->stats().memoryHits, 1u);
    }
    // A new pipeline starts with an empty memory cache but reads the same folder, so the server
    // still counts a single download.
    auto restarted = make();
    const ImageResult again = load(*restarted, address, QSize(150, 225));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.image.size(), QSize(150, 225));
    EXPECT_EQ(server.hits(QStringLiteral("/png/600x900/cached")), 1);
}

TEST_F(Pipeline, TheDiskCacheStaysWithinItsBound)
{
    ImagePipelineSettings s = settings();
    // A 400 KiB bound against thirty 120x180 PNGs; the assertion below makes sure the downloads
    // exceed twice the bound, so eviction really happens.
    s.diskCacheBytes = 400 * 1024;
    auto p = make(s);
    const int count = 30;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(load(*p, server.url(QStringLiteral("/png/120x180/%1").arg(i)), QSize(40, 60)).ok()) << i;
    qint64 onDisk = 0, downloaded = 0;
    for (const QFileInfo& info : QDir(s.cacheFolder).entryInfoList(QDir::Files)) onDisk += info.size();
    for (int i = 0; i < count; ++i)
        downloaded += PictureServer::png(QSize(120, 180), QStringLiteral("/png/120x180/%1").arg(i)).size();
    ASSERT_GT(downloaded, 2 * s.diskCacheBytes) << "the pictures should outgrow the bound";
    EXPECT_LE(onDisk, s.diskCacheBytes);
    // Equal sums also show that no temporary or stray files remain in the folder.
    EXPECT_EQ(onDisk, p->diskCache().totalBytes());

    // The newest is still there, the oldest went (a fresh pipeline has no memory cache).
    auto fresh = make(s);
    ASSERT_TRUE(load(*fresh, server.url(QStringLiteral("/png/120x180/%1").arg(count - 1)), QSize(40, 60)).ok());
    EXPECT_EQ(server.hits(QStringLiteral("/png/120x180/%1").arg(count - 1)), 1);
    ASSERT_TRUE(load(*fresh, server.url(QStringLiteral("/png/120x180/0")), QSize(40, 60)).ok());
    EXPECT_EQ(server.hits(QStringLiteral("/png/120x180/0")), 2);
}

TEST_F(Pipeline, ADamagedCacheFileIsFetchedAgain)
{
    const QString path = QStringLiteral("/png/300x450/damaged");
    const QString address = server.url(path);
    const QByteArray good = PictureServer::png(QSize(300, 450), path);
    // Three kinds of damage: foreign bytes, the first half of the real PNG and an empty file.
    const QByteArray damage[] = {QByteArray("garbage, not a picture"), good.left(good.size() / 2), QByteArray()};
    int expectedHits = 0;
    for (const QByteArray& bad : damage) {
        {
            // Each round downloads into the cache, then overwrites the cached file while this
            // pipeline still runs; the scope ends it before the next pipeline reads the file.
            auto p = make();
            ASSERT_TRUE(load(*p, address, QSize(100, 150)).ok());
            ++expectedHits;
            EXPECT_EQ(server.hits(path), expectedHits);
            QFile file(p->diskCache().pathFor(ImagePipeline::normalizedAddress(address)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bad);
        }
        auto p = make();
        // A damaged file must not yield a failure: the pipeline downloads again, so hits rise by
        // one and the file holds the good bytes again.
        const ImageResult result = load(*p, address, QSize(100, 150));
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.image.size(), QSize(100, 150));
        ++expectedHits;
        EXPECT_EQ(server.hits(path), expectedHits);
        QFile file(p->diskCache().pathFor(ImagePipeline::normalizedAddress(address)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), good);  // replaced by the downloaded bytes
        // Clearing both caches makes the next round's first load download again, keeping
        // expectedHits in step: two per round, six in all.
        p->memoryCache().clear();
        p->diskCache().remove(ImagePipeline::normalizedAddress(address));
    }
}

TEST_F(Pipeline, RequestsForOneAddressShareOneDownload)
{
    auto p = make();
    const QString address = server.url(QStringLiteral("/slowpng/300x450/shared"));
    // Eight askers of one slow address with differing and repeated sizes, including {0, 45} where
    // only the height is given; all share one download.
    const QSize sizes[] = {{100, 150}, {100, 150}, {50, 75}, {300, 450}, {20, 30}, {100, 150}, {60, 90}, {0, 45}};
    std::vector<std::shared_ptr<Answer>> answers;
    for (QSize size : sizes) answers.push_back(ask(*p, address, size));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a->done(); }); }, 10000));
    for (size_t i = 0; i < answers.size(); ++i) {
        ASSERT_TRUE(answers[i]->result->ok()) << i << ": " << answers[i]->result->error.toStdString();
        // The source is 300x450 (2:3) and every size is 2:3 or height only, so each decoded height
        // equals the requested one; {0, 45} gives 30x45.
        EXPECT_EQ(answers[i]->result->image.height(), sizes[i].height()) << i;
    }
    EXPECT_EQ(server.hits(QStringLiteral("/slowpng/300x450/shared")), 1);
    EXPECT_EQ(p->stats().fetchesStarted, 1u);

    // One of two askers leaving does not stop the download for the other.
    const QString other = server.url(QStringLiteral("/slowpng/300x450/other"));
    ImagePipeline::Ticket leaving = 0;
    auto left = ask(*p, other, QSize(30, 45), FitMode::Fit, &leaving);
    auto stays = ask(*p, other, QSize(30, 45));
    // Waiting for one download makes sure the cancel meets a download already under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->stats().downloads == 1; }, 5000));
    p->cancel(leaving);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stays->done(); }, 10000));
    EXPECT_TRUE(stays->result->ok());
    // The cancelled asker must never be called.
    EXPECT_EQ(left->callCount(), 0);
}

TEST_F(Pipeline, CancelledRequestsLeaveNothingRunning)
{
    auto p = make();
    NetworkImageFetcher& fetcher = network(*p);
    const int count = 30;
    std::vector<ImagePipeline::Ticket> tickets(count);
    std::vector<std::shared_ptr<Answer>> answers;
    // Thirty hanging addresses, all different so none share a download.
    for (int i = 0; i < count; ++i)
        answers.push_back(
            ask(*p, server.url(QStringLiteral("/hang/%1").arg(i)), QSize(50, 50), FitMode::Fit, &tickets[i]));
    // Six on the wire, the rest waiting their turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher.running() + fetcher.queued() == count; }, 5000));
    // With six running the other 24 wait in the fetcher's queue, so the server sees just six
    // requests.
    EXPECT_EQ(fetcher.running(), 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.totalHits() == 6; }, 5000));

    for (auto ticket : tickets) p->cancel(ticket);
    // The pipeline's own counters drop at once inside cancel; the fetcher's and the server's
    // follow asynchronously and are polled.
    EXPECT_EQ(p->stats().pending, 0);
    EXPECT_EQ(p->stats().downloads, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher.running() == 0 && fetcher.queued() == 0; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsOpen() == 0; }, 5000));
    // No callback ran for any cancelled request.
    for (auto& answer : answers) EXPECT_EQ(answer->callCount(), 0);
}

TEST_F(Pipeline, ShutdownAnswersWhatIsPendingAndRefusesMore)
{
    auto p = make();
    std::vector<std::shared_ptr<Answer>> answers;
    for (int i = 0; i < 10; ++i)
        answers.push_back(ask(*p, server.url(QStringLiteral("/hang/s%1").arg(i)), QSize(50, 50)));
    // Six of the ten are on the wire and four queued when shutdown runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.totalHits() == 6; }, 5000));
    p->shutdown();
    // Every request, on the wire or queued, is answered within shutdown with a failure, exactly
    // once.
    for (auto& answer : answers) {
        ASSERT_TRUE(answer->done());
        EXPECT_FALSE(answer->result->ok());
        EXPECT_EQ(answer->callCount(), 1);
    }
    // After shutdown a request is refused at once; the second shutdown call shows that repeating
    // it is harmless.
    auto late = ask(*p, server.url(QStringLiteral("/png/10x10/late")));
    EXPECT_TRUE(late->done());
    EXPECT_FALSE(late->result->ok());
    p->shutdown();
}
