/*
 * A Google Test fixture for tests that drive a real engine player: at suite start it finds the
 * test media and starts one loopback media server, shared as static members by every test, and
 * before each test it makes a 640 x 360 window, a player on the "null" configuration waited for
 * until its worker has started it, and a video item drawing that player. StreamLog keeps what the
 * player's signals reported.
 */
#pragma once
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine_player.h"
#include "engine/tests/media_server.h"
#include "engine/video_item.h"

// What a player's streams delivered, in order.
struct StreamLog {
    QList<bool> playing;
    QList<bool> buffering;
    QStringList errors;
    // The highest position reported; it stays 0 when nothing played, which the error tests check.
    qint64 maxPositionUs = 0;

    // The player is each connection's context, so the lambdas are disconnected when the player
    // goes; they write into this log, which must not go first.
    void attach(EnginePlayer* player)
    {
        QObject::connect(player, &EnginePlayer::playingChanged, player, [this](bool v) { playing << v; });
        QObject::connect(player, &EnginePlayer::bufferingChanged, player, [this](bool v) { buffering << v; });
        QObject::connect(player, &EnginePlayer::errorOccurred, player, [this](const QString& e) { errors << e; });
        QObject::connect(player, &EnginePlayer::positionChanged, player,
                         [this](qint64 us) { maxPositionUs = std::max(maxPositionUs, us); });
    }
};

// A window with a video item drawing one engine player, and the media server.
class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mediaDir_ = MediaServer::findMediaDir();
        // Without media the server stays null and SetUp fails every test with the reason, rather
        // than the suite failing here.
        if (mediaDir_.isEmpty()) return;
        server_ = new MediaServer(mediaDir_);
        if (!server_->start()) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(mediaDir_.isEmpty())
            << "test media missing: run scripts/make-media build/media or set TAVLO_MEDIA_DIR";
        ASSERT_NE(server_, nullptr) << "the loopback media server did not start";
        window = std::make_unique<QQuickWindow>();
        window->resize(640, 360);
        player = new EnginePlayer(EngineConfig{QStringLiteral("null")});
        ASSERT_TRUE(waitFor([&] { return !player->isStarting(); }));
        ASSERT_TRUE(player->isValid()) << player->setupError().toStdString();
        log.attach(player);
        item = new VideoItem(window->contentItem());
        item->setSize(QSizeF(640, 360));
        item->setPlayer(player);
    }

    void TearDown() override
    {
        delete player;
        window.reset();
    }

    void showWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
    }

    static QString url(const QString& path) { return server_->url(path); }
    static QString mediaPath(const QString& name) { return mediaDir_ + QLatin1Char('/') + name; }

    // qWaitFor keeps processing events while it polls, so queued engine signals and drawing go on
    // during the wait; it returns false on time-out.
    static bool waitFor(const std::function<bool()>& condition, int ms = 8000)
    {
        return QTest::qWaitFor(condition, ms);
    }
    bool waitForPosition(qint64 us, int ms = 8000)
    {
        return waitFor([&] { return player->positionUs() >= us; }, ms);
    }

    static inline QString mediaDir_;
    static inline MediaServer* server_ = nullptr;

    std::unique_ptr<QQuickWindow> window;
    EnginePlayer* player = nullptr;
    VideoItem* item = nullptr;
    StreamLog log;
};
