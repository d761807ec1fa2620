/*
 * End-to-end tests of EnginePlayer with a real libmpv core playing media from the loopback server
 * into a shown window: start-up on a worker, opening streams with and without headers, refusing
 * addresses that are not http, track lists, pause, seek and volume, error reporting, disposal with
 * teardown on workers, hand-over of drawing between video items, and the subtitle overlay. Most
 * checks poll with waitFor so the event loop keeps running; a fixed qWait is used where a test
 * shows that something does not happen. Helpers read properties straight from the core and list
 * its threads from /proc.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine_teardown.h"
#include "engine/subtitle_style.h"
#include "engine/tests/engine_fixture.h"

using namespace std::chrono_literals;

namespace {

// Names of the threads the engine cores of this process run (libmpv names its threads
// "mpv/…").
QStringList engineThreads()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each entry under /proc/self/task is a thread of this process whose comm file holds its name;
    // a thread that ends between listing and reading fails to open and is skipped.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (name.startsWith(QLatin1String("mpv"))) names << name;
    }
    return names;
}

QString engineProperty(EnginePlayer* player, const char* name)
{
    // The core returns a string of its own, or null when the property has no value; null gives an
    // empty QString, and the string is released with mpv_free either way.
    char* value = mpv_get_property_string(player->handle(), name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpv_free(value);
    return text;
}

QStringList ids(const QList<EngineTrack>& tracks)
{
    QStringList out;
    // Each track as id:language, for example "1:eng", or "auto:" for a pseudo-track with no
    // language.
    for (const auto& t : tracks) out << t.id + QLatin1Char(':') + t.language;
    return out;
}

TEST_F(EngineTest, SetsUpWithOnlyTheUnknownSubtitleFallbackOptionRefused)
{
    // Either nothing was refused or only subs-fallback, for an engine that does not know that
    // option; the core must also run with ytdl off, its own subtitle display hidden and keep-open
    // on.
    const QStringList refused = player->refusedOptions();
    EXPECT_TRUE(refused.isEmpty() || refused == QStringList{QStringLiteral("subs-fallback")})
        << refused.join(',').toStdString();
    EXPECT_EQ(engineProperty(player, "ytdl"), QStringLiteral("no"));
    EXPECT_EQ(engineProperty(player, "sub-visibility"), QStringLiteral("no"));
    EXPECT_EQ(engineProperty(player, "keep-open"), QStringLiteral("yes"));
}

TEST_F(EngineTest, WhatIsAskedWhileTheEngineStartsLandsOnceItRuns)
{
    showWindow();
    // The engine starts on a worker: a new player is starting, whatever the worker's pace.
    auto* fresh = new EnginePlayer(EngineConfig{QStringLiteral("null")});
    EXPECT_TRUE(fresh->isStarting());
    EXPECT_FALSE(fresh->isValid());
    StreamLog freshLog;
    freshLog.attach(fresh);
    int started = 0;
    QObject::connect(fresh, &EnginePlayer::started, [&] { ++started; });
    item->setPlayer(fresh);
    // Volume and open are asked before the core exists; they must land once it runs, with started
    // emitted exactly once.
    fresh->setVolume(35);
    fresh->openStream(url(QStringLiteral("media/clip.ts")));

    ASSERT_TRUE(waitFor([&] { return fresh->positionUs() >= 1'000'000; })) << "position " << fresh->positionUs();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(fresh->isValid());
    EXPECT_FALSE(fresh->isStarting());
    EXPECT_TRUE(fresh->isPlaying());
    // The volume reaches the core after start-up, so it is polled rather than read at once.
    EXPECT_TRUE(waitFor([&] { return std::abs(fresh->volume() - 35.0) < 0.01; })) << fresh->volume();
    EXPECT_TRUE(freshLog.errors.isEmpty()) << freshLog.errors.join(" | ").toStdString();
    item->setPlayer(player);
    delete fresh;
}

TEST_F(EngineTest, APlayerGoneWhileItsEngineStartsHasThatEngineEndedOnAWorker)
{
    // Disposed, or deleted outright (the destructor disposes), before the worker is done.
    for (const bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "disposed");
        // Teardowns left by earlier tests are waited out first, so the ended count grows only by
        // this row's core.
        ASSERT_TRUE(engine::waitForTeardowns(std::chrono::seconds(10)));
        const engine::TeardownStats before = engine::teardownStats();
        auto* fresh = new EnginePlayer(EngineConfig{QStringLiteral("null")});
        StreamLog freshLog;
        freshLog.attach(fresh);
        int started = 0;
        QObject::connect(fresh, &EnginePlayer::started, [&] { ++started; });
        fresh->openStream(url(QStringLiteral("media/clip.ts")));
        fresh->setVolume(20);
        if (deleteIt) {
            delete fresh;
            fresh = nullptr;
        } else {
            fresh->dispose();
            // Disposing a starting player ends its starting state at once, before its worker has
            // finished.
            EXPECT_TRUE(fresh->isDisposed());
            EXPECT_FALSE(fresh->isStarting());
        }
        // The core the worker made, taken by nobody, is ended off this thread; the wait on
        // the way out covers it even while it is still starting.
        EXPECT_TRUE(engine::waitForTeardowns(std::chrono::seconds(10)));
        EXPECT_GE(engine::teardownStats().ended, before.ended + 1) << "the wait returned before the start ended";
        // started never fires for a player gone before its worker finished.
        EXPECT_EQ(started, 0);
        // A deleted player has nothing left to inspect.
        if (!fresh) continue;
        EXPECT_EQ(fresh->handle(), nullptr);
        EXPECT_TRUE(freshLog.errors.isEmpty()) << freshLog.errors.join(" | ").toStdString();
        // Opening afterwards reports that the player was disposed.
        fresh->openStream(url(QStringLiteral("media/clip.ts")));
        EXPECT_TRUE(waitFor([&] { return !freshLog.errors.isEmpty(); }));
        delete fresh;
    }
}

TEST_F(EngineTest, OpeningHttpStreamsStartsPlaybackAndThePositionAdvances)
{
    showWindow();
    for (const char* path : {"media/clip.mp4", "media/clip.ts", "media/hls/index.m3u8"}) {
        SCOPED_TRACE(path);
        // The log is reset per path so each stream's playing and buffering history stands alone.
        log = StreamLog{};
        const int framesBefore = item->framesRendered();
        player->openStream(url(QLatin1String(path)));
        ASSERT_TRUE(waitForPosition(1'000'000)) << "position " << player->positionUs();
        // More than five frames beyond those drawn before this path show the item draws the new
        // stream.
        EXPECT_TRUE(waitFor([&] { return item->framesRendered() > framesBefore + 5; }));
        EXPECT_TRUE(player->isPlaying());
        EXPECT_FALSE(player->isBuffering());
        EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join(" | ").toStdString();
        // A file starting to load reports playing and buffering, and buffering ends.
        ASSERT_FALSE(log.playing.isEmpty());
        EXPECT_TRUE(log.playing.contains(true));
        EXPECT_TRUE(log.playing.last());
        ASSERT_FALSE(log.buffering.isEmpty());
        EXPECT_TRUE(log.buffering.contains(true));
        EXPECT_FALSE(log.buffering.last());
        EXPECT_EQ(player->playlist(), QStringList{url(QLatin1String(path))});
        // The test clip lasts about 12 s in each of its three forms.
        EXPECT_NEAR(static_cast<double>(player->durationUs()), 12e6, 0.5e6);
    }
}

TEST_F(EngineTest, AStreamsHeadersReachEveryRequestOfThatMediaOnly)
{
    showWindow();
    // The first three values are what the server's guarded paths require; X-Evil carries a line
    // break that would add a second User-Agent line if sent on.
    const tavlo::StreamHeaders headers{
        {QStringLiteral("User-Agent"), QString::fromLatin1(MediaServer::kGuardedUserAgent)},
        {QStringLiteral("Referer"), QString::fromLatin1(MediaServer::kGuardedReferer)},
        {QStringLiteral("X-Token"), QString::fromLatin1(MediaServer::kGuardedToken)},
        {QStringLiteral("X-Evil"), QStringLiteral("a\r\nUser-Agent: evil")}};
    // A transport stream and an HLS playlist whose segments are guarded too.
    auto requested = [](const char* prefix) {
        // A recorded guarded request starts with the prefix; for the HLS playlist the prefix is a
        // segment path, so the headers must reach segment requests too.
        const QStringList requests = server_->guardedRequests();
        return std::any_of(requests.begin(), requests.end(),
                           [&](const QString& r) { return r.startsWith(QLatin1String(prefix)); });
    };
    for (const auto& [path, served] :
         {std::pair{"guarded/clip.ts", "/guarded/clip.ts"}, std::pair{"guarded/hls/index.m3u8", "/guarded/hls/seg"}}) {
        SCOPED_TRACE(path);
        log = StreamLog{};
        player->openStream(url(QLatin1String(path)), headers);
        ASSERT_TRUE(waitFor([&] { return requested(served); })) << server_->guardedRequests().join(" | ").toStdString();
        // Playing this media, past its first second.
        ASSERT_TRUE(waitFor([&] {
            return !log.playing.isEmpty() && player->positionUs() >= 1'000'000 && player->isPlaying();
        })) << "position "
            << player->positionUs();
        EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join(" | ").toStdString();
    }
    const QStringList requests = server_->guardedRequests();
    // No recorded request carries any part of the refused header.
    for (const QString& r : requests) EXPECT_FALSE(r.contains(QLatin1String("evil"))) << r.toStdString();

    // The next media opened without headers sends none of them: the server refuses it.
    log = StreamLog{};
    player->openStream(url(QStringLiteral("guarded/clip.ts")));
    EXPECT_TRUE(waitFor([&] { return !log.errors.isEmpty(); })) << "no error for a refused stream";
    // The server records the user agent it got; the last request shows libmpv's default, so the
    // previous stream's headers did not stay on the player.
    EXPECT_TRUE(server_->guardedRequests().last().contains(QLatin1String("ua=libmpv")))
        << server_->guardedRequests().last().toStdString();
}

TEST_F(EngineTest, AnOpenMadeBeforeTheVideoSurfaceExistsStartsOnceItDoes)
{
    // With the window not shown there is no video surface: for 300 ms the open waits and the
    // playlist stays empty, then showing the window lets it start with the video track selected.
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    QTest::qWait(300);
    EXPECT_TRUE(player->playlist().isEmpty());
    showWindow();
    ASSERT_TRUE(waitForPosition(500'000));
    EXPECT_TRUE(waitFor([&] { return item->framesRendered() > 3; }));
    EXPECT_EQ(engineProperty(player, "vid"), QStringLiteral("1"));
}

TEST_F(EngineTest, ThePictureIsFittedAndCentredOnBlack)
{
    // A 16:9 picture in a square item: a centred band with black above and below.
    window->resize(480, 480);
    item->setSize(QSizeF(480, 480));
    showWindow();
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    ASSERT_TRUE(waitFor([&] { return item->framesRendered() > 3; }));
    const QImage shot = window->grabWindow();
    ASSERT_EQ(shot.size(), QSize(480, 480) * window->devicePixelRatio());
    const auto isBlack = [](QRgb p) { return qRed(p) < 8 && qGreen(p) < 8 && qBlue(p) < 8; };
    // For 480 px across, a 16:9 picture is 480 * 9 / 16 = 270 px tall, leaving (480 - 270) / 2 =
    // 105 px of black above and below; pixels 5 px outside the band at the left, middle and right
    // must be black.
    const int band = 480 * 9 / 16;  // 270
    const int top = (480 - band) / 2;
    for (int x : {10, 240, 470}) {
        EXPECT_TRUE(isBlack(shot.pixel(x, top - 5))) << x;
        EXPECT_TRUE(isBlack(shot.pixel(x, top + band + 5))) << x;
    }
    // The clip's colour bars fill the band.
    int coloured = 0;
    // Along the middle row, 48 samples from x = 5 to 475; more than 40 not black means the bars
    // span the band.
    for (int x = 5; x < 480; x += 10) coloured += isBlack(shot.pixel(x, 240)) ? 0 : 1;
    EXPECT_GT(coloured, 40);
}

TEST_F(EngineTest, TrackListsHoldTheClipsTracksBehindAutoAndNo)
{
    showWindow();
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    // Four audio entries, auto and no followed by the clip's two tracks, show the track list has
    // arrived; auto is a new stream's subtitle selection.
    ASSERT_TRUE(waitFor([&] { return player->audioTracks().size() == 4; }));
    EXPECT_EQ(ids(player->subtitleTracks()), (QStringList{"auto:", "no:", "1:eng"}));
    EXPECT_EQ(ids(player->audioTracks()), (QStringList{"auto:", "no:", "1:eng", "2:deu"}));
    EXPECT_EQ(player->selectedSubtitleTrack().id, QStringLiteral("auto"));

    // The engine draws no subtitles itself but reports their text.
    ASSERT_TRUE(waitFor([&] { return player->subText() == QStringLiteral("Hello from the test clip"); }));

    // The selection the player reports changes at once, while the core's aid property is polled
    // until it follows.
    player->setAudioTrack(QStringLiteral("2"));
    EXPECT_EQ(player->selectedAudioTrack().language, QStringLiteral("deu"));
    EXPECT_TRUE(waitFor([&] { return engineProperty(player, "aid") == QStringLiteral("2"); }));

    player->setSubtitleTrack(QStringLiteral("no"));
    EXPECT_TRUE(waitFor([&] { return player->subText().isEmpty(); }));
    EXPECT_EQ(player->selectedSubtitleTrack().id, QStringLiteral("no"));

    player->setSubtitleTrack(QStringLiteral("1"));
    EXPECT_EQ(player->selectedSubtitleTrack().language, QStringLiteral("eng"));
    EXPECT_TRUE(waitFor([&] { return engineProperty(player, "sid") == QStringLiteral("1"); }));

    // Only the pseudo-tracks and numbers are valid ids.
    log.errors.clear();
    // An id carrying extra option text is refused with an error, and the selection stays at 1.
    player->setSubtitleTrack(QStringLiteral("1,vf=x"));
    EXPECT_TRUE(waitFor([&] { return !log.errors.isEmpty(); }));
    EXPECT_EQ(player->selectedSubtitleTrack().id, QStringLiteral("1"));
}

TEST_F(EngineTest, PauseSeekAndVolumeLandWhereAsked)
{
    showWindow();
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    ASSERT_TRUE(waitForPosition(500'000));

    player->pause();
    ASSERT_TRUE(waitFor([&] { return !player->isPlaying(); }));
    EXPECT_FALSE(log.playing.last());

    // Seeks land within 0.1 s: 5 s, then back 2 s to 3 s; a seek before the start stops at 0, and
    // a seek to the duration ends past 11.5 s of the 12 s clip.
    player->seek(5s);
    ASSERT_TRUE(waitFor([&] { return std::abs(player->positionUs() - 5'000'000) < 100'000; }));
    player->seekBy(-2s);
    ASSERT_TRUE(waitFor([&] { return std::abs(player->positionUs() - 3'000'000) < 100'000; }));
    player->seek(-10s);
    ASSERT_TRUE(waitFor([&] { return player->positionUs() < 100'000; }));
    player->seek(player->duration());
    ASSERT_TRUE(waitFor([&] { return player->positionUs() > 11'500'000; }));

    player->playOrPause();
    ASSERT_TRUE(waitFor([&] { return player->isPlaying(); }));

    // Volumes of 0 and above 100 are kept exactly as given, compared with ==.
    for (double volume : {130.0, 0.0, 200.0, 55.5}) {
        player->setVolume(volume);
        EXPECT_TRUE(waitFor([&] { return player->volume() == volume; })) << volume << " got " << player->volume();
    }
}

struct BadStream {
    const char* name;
    // Captureless lambdas convert to this pointer; each ignores the base it gets.
    QString (*address)(const QString& base);
};

TEST_F(EngineTest, BrokenStreamsReachTheErrorStream)
{
    showWindow();
    const BadStream cases[] = {
        {"404", [](const QString&) { return url(QStringLiteral("media/missing.ts")); }},
        {"garbage", [](const QString&) { return url(QStringLiteral("garbage.ts")); }},
        {"closed port", [](const QString&) { return QStringLiteral("http://127.0.0.1:1/live/1.ts"); }},
        // Given up after the engine's 5 s network time-out.
        {"no answer", [](const QString&) { return url(QStringLiteral("hang.ts")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log = StreamLog{};
        player->openStream(c.address({}));
        // Ten seconds leave room for the 5 s network time-out of the no-answer row; 200 ms more
        // show no position was reported after the error.
        EXPECT_TRUE(waitFor([&] { return !log.errors.isEmpty(); }, 10000));
        QTest::qWait(200);
        EXPECT_EQ(log.maxPositionUs, 0);
    }
    // The player still works afterwards.
    player->openStream(url(QStringLiteral("media/clip.ts")));
    EXPECT_TRUE(waitForPosition(500'000));
}

TEST_F(EngineTest, AddressesOtherThanHttpAreRefusedWithAnError)
{
    showWindow();
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    ASSERT_TRUE(waitForPosition(300'000));

    // A file URL, another scheme, an absolute local path and an av: address are each refused by
    // openStream with an error starting with "refused".
    for (const QString& address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/clip.ts"),
                                   mediaPath(QStringLiteral("clip.ts")), QStringLiteral("av://lavfi:testsrc")}) {
        SCOPED_TRACE(address.toStdString());
        log = StreamLog{};
        player->openStream(address);
        ASSERT_TRUE(waitFor([&] { return !log.errors.isEmpty(); }));
        EXPECT_TRUE(log.errors.first().startsWith(QStringLiteral("refused"))) << log.errors.first().toStdString();
        // The stream that played before is stopped, and nothing else was opened.
        EXPECT_TRUE(waitFor([&] { return player->playlist().isEmpty(); }));
    }

    log = StreamLog{};
    // openFile refuses a relative name too.
    player->openFile(QStringLiteral("clip.mp4"));
    EXPECT_TRUE(waitFor([&] { return !log.errors.isEmpty(); }));

    // A picked local file plays.
    log = StreamLog{};
    player->openFile(mediaPath(QStringLiteral("clip.mp4")));
    EXPECT_TRUE(waitForPosition(500'000));
    EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join(" | ").toStdString();
}

TEST_F(EngineTest, ANetworkStreamCannotMakeTheEngineReadLocalFiles)
{
    showWindow();
    // One address redirects to a local file, the other is a playlist whose segments are local;
    // each must end in an error with no position, the extra second catching playback that starts
    // late.
    for (const char* path : {"redirect-to-file", "local-segments.m3u8"}) {
        SCOPED_TRACE(path);
        log = StreamLog{};
        player->openStream(url(QLatin1String(path)));
        EXPECT_TRUE(waitFor([&] { return !log.errors.isEmpty(); }, 10000));
        QTest::qWait(1000);
        EXPECT_EQ(log.maxPositionUs, 0) << log.errors.join(" | ").toStdString();
    }
}

TEST_F(EngineTest, DisposingMidPlaybackIsClean)
{
    showWindow();
    player->openStream(url(QStringLiteral("media/hls/index.m3u8")));
    ASSERT_TRUE(waitForPosition(500'000));
    bool disposed = false;
    // disposed is emitted before dispose returns, as the checks right after it show.
    QObject::connect(player, &EnginePlayer::disposed, [&] { disposed = true; });
    player->dispose();
    EXPECT_TRUE(disposed);
    EXPECT_TRUE(player->isDisposed());
    EXPECT_EQ(player->handle(), nullptr);
    // The window keeps drawing; the item lets go of the engine.
    QTest::qWait(300);
    window->contentItem()->update();
    QTest::qWait(200);
    // Commands after disposal do nothing, opening reports an error.
    player->play();
    player->seek(1s);
    player->setVolume(50);
    log = StreamLog{};
    player->openStream(url(QStringLiteral("media/clip.ts")));
    EXPECT_TRUE(waitFor([&] { return !log.errors.isEmpty(); }));
    // A second dispose on a disposed player is allowed.
    player->dispose();
}

TEST_F(EngineTest, DisposingWhileAStreamIsStillOpeningLeavesTheCoreToAWorkerThatEndsIt)
{
    showWindow();
    // The player's core runs threads before anything opens; their names are read again later to
    // see the core end.
    const QStringList idle = engineThreads();
    ASSERT_FALSE(idle.isEmpty()) << "the player's core runs threads of its own";
    player->openStream(url(QStringLiteral("hang.ts")));
    ASSERT_TRUE(waitFor([&] { return log.buffering.contains(true); }));
    QTest::qWait(300);  // inside the request the server never answers

    // Every handle handed over waits on its worker until the test lets it go: dispose
    // has to return while the core is still there (quit only queued to it), and on this
    // thread nothing destroys it.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread::id> workers;
    // The probe runs on each teardown worker, records its thread and blocks up to 20 s until
    // release is set, so the core stays alive while dispose returns.
    engine::setTeardownProbe([&] {
        std::unique_lock lock(mutex);
        workers.push_back(std::this_thread::get_id());
        released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    });
    const engine::TeardownStats before = engine::teardownStats();
    QElapsedTimer timer;
    timer.start();
    player->dispose();
    // Reported, not asserted: timing belongs to the benchmarks (bench/engine).
    RecordProperty("dispose_ms", static_cast<int>(timer.elapsed()));
    std::printf("dispose while opening returned after %lld ms\n", static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(player->isDisposed());
    EXPECT_EQ(player->handle(), nullptr);
    {
        std::lock_guard lock(mutex);
        // release still false proves dispose returned without waiting for a teardown to end.
        EXPECT_FALSE(release);
    }
    // The video item lets go of its own client reference on its next frame, also through
    // a worker; the render context is freed first, on the render thread.
    window->contentItem()->update();
    // Two handles pending: the player's own and the video item's client reference, handed over on
    // the item's next frame.
    EXPECT_TRUE(waitFor([&] { return engine::teardownStats().pending >= before.pending + 2; }, 5000))
        << "pending " << engine::teardownStats().pending;
    EXPECT_FALSE(engineThreads().isEmpty()) << "held by the probe, the core is still up";
    {
        std::lock_guard lock(mutex);
        release = true;
        // Every handle was held on a worker, never on the test's thread.
        for (const auto& id : workers) EXPECT_NE(id, std::this_thread::get_id());
    }
    // Notified after the lock is released, so woken workers can take it at once.
    released.notify_all();
    // Cleared so later teardowns do not block.
    engine::setTeardownProbe({});

    // Let go, the core ends: no handle pending, no engine thread left.
    EXPECT_TRUE(engine::waitForTeardowns(std::chrono::seconds(15))) << "pending " << engine::teardownStats().pending;
    EXPECT_GE(engine::teardownStats().ended, before.ended + 2);
    EXPECT_TRUE(waitFor([] { return engineThreads().isEmpty(); }, 15000)) << engineThreads().join(',').toStdString();
    // The window goes on drawing without the player.
    window->contentItem()->update();
    QTest::qWait(200);
}

TEST_F(EngineTest, RemovingTheVideoItemWhilePlayingKeepsThePlayerUsable)
{
    showWindow();
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    ASSERT_TRUE(waitForPosition(500'000));
    // Deleting the item leaves the player running: its position still advances 0.3 s after the
    // item is gone.
    delete item;
    item = nullptr;
    QTest::qWait(300);
    const qint64 before = player->positionUs();
    EXPECT_TRUE(waitForPosition(before + 300'000));

    // A new item takes over the drawing of the running stream.
    item = new VideoItem(window->contentItem());
    item->setSize(QSizeF(640, 360));
    item->setPlayer(player);
    EXPECT_TRUE(waitFor([&] { return item->framesRendered() > 3; }));
    // And of the next one.
    const int frames = item->framesRendered();
    player->openStream(url(QStringLiteral("media/clip.ts")));
    EXPECT_TRUE(waitFor([&] { return item->framesRendered() > frames + 3; }));
}

TEST_F(EngineTest, ASecondItemTakesTheDrawingOverAndHandsItBack)
{
    // The live preview and the full-screen live player share one player.
    showWindow();
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    ASSERT_TRUE(waitFor([&] { return item->framesRendered() > 3; }));

    auto* fullScreen = new VideoItem(window->contentItem());
    fullScreen->setSize(QSizeF(640, 360));
    fullScreen->setPlayer(player);
    // The newest item owns the surface as soon as setPlayer returns, before it has drawn anything.
    EXPECT_EQ(player->surfaceOwner(), fullScreen);
    // A loaded machine may need a while for the preview to let go and the new surface to
    // take the engine; what it shows then tells where the hand-over stopped.
    EXPECT_TRUE(waitFor([&] { return fullScreen->framesRendered() > 3; }, 15000))
        << "frames " << fullScreen->framesRendered() << ", surface ready " << player->isSurfaceReady() << ", position "
        << player->positionUs() << " us, playing " << player->isPlaying();
    // The preview draws nothing more once the full-screen item has taken over.
    const int previewFrames = item->framesRendered();
    QTest::qWait(300);
    EXPECT_EQ(item->framesRendered(), previewFrames);

    delete fullScreen;
    // Deleting the owner hands the surface back to the item that had it before.
    EXPECT_EQ(player->surfaceOwner(), item);
    // The clip lasts 12 s, which a loaded machine can use up by now; from its start again
    // there are frames to draw whatever the time taken so far.
    player->seek(std::chrono::microseconds(0));
    player->play();
    EXPECT_TRUE(waitFor([&] { return item->framesRendered() > previewFrames + 3; }));
}

TEST_F(EngineTest, ClosingTheWindowWhilePlayingThenDisposing)
{
    showWindow();
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    ASSERT_TRUE(waitForPosition(300'000));
    // Resetting the window deletes its content item and with it the video item, so the pointer is
    // cleared before the player is disposed.
    window.reset();
    item = nullptr;
    QTest::qWait(100);
    player->dispose();
    EXPECT_TRUE(player->isDisposed());
}

TEST_F(EngineTest, SubtitleOverlayDrawsTheCurrentTextInTheGivenStyle)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The overlay is built from the Tavlo.Engine module found under qrc:/qt/qml, sized 640 x 360.
    component.setData("import Tavlo.Engine\nSubtitleOverlay { width: 640; height: 360 }", QUrl());
    std::unique_ptr<QObject> overlay(component.create());
    ASSERT_TRUE(overlay) << component.errorString().toStdString();
    auto* overlayItem = qobject_cast<QQuickItem*>(overlay.get());
    overlayItem->setParentItem(window->contentItem());

    SubtitlePreferences preferences;
    preferences.size = 30;
    // 0xFFFFFF00 is opaque yellow in QRgb's ARGB order, checked below as Qt::yellow; size 30
    // becomes the label's pixel size.
    preferences.color = 0xFFFFFF00;
    const SubtitleStyle live = SubtitleStyle::forLivePlayer(preferences);
    EXPECT_EQ(live.leftMargin, 16);
    EXPECT_EQ(live.topMargin, 0);
    EXPECT_EQ(live.rightMargin, 16);
    EXPECT_EQ(live.bottomMargin, 24);
    const SubtitleStyle movie = SubtitleStyle::forMoviePlayer(preferences);
    EXPECT_EQ(movie.leftMargin, 20);
    EXPECT_EQ(movie.bottomMargin, 20);

    // Style and player reach the overlay as QML properties before the window is shown.
    overlay->setProperty("style", QVariant::fromValue(live));
    overlay->setProperty("player", QVariant::fromValue(player));
    showWindow();
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    auto* label = overlay->findChild<QQuickItem*>(QStringLiteral("subtitleText"));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return label->property("text").toString() == QStringLiteral("Hello from the test clip"); }));
    EXPECT_TRUE(overlayItem->isVisible());
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 30);
    // Bottom-centred inside the margins.
    const QRectF box = label->mapRectToItem(overlayItem, QRectF(0, 0, label->width(), label->height()));
    // With the live margins the label's bottom sits 24 px above the overlay's 360 px bottom, at
    // 336, and its centre at half of 640.
    EXPECT_NEAR(box.bottom(), 360 - 24, 0.5);
    EXPECT_NEAR(box.center().x(), 320, 1.0);

    // Turned off by the preference.
    preferences.enabled = false;
    // A style with enabled false hides the overlay at once.
    overlay->setProperty("style", QVariant::fromValue(SubtitleStyle::forLivePlayer(preferences)));
    EXPECT_FALSE(overlayItem->isVisible());
    overlay.reset();
}

}  // namespace
