#include "engine/tests/engine_fixture.h"
#include "repositories/player_repository.h"

using namespace std::chrono_literals;

namespace {

// The control bar's steps go through the player service to the real engine.
TEST_F(EngineTest, PlayerServiceStepsLandWhereTheyShould)
{
    showWindow();
    PlayerRepository service;
    player->openStream(url(QStringLiteral("media/clip.mp4")));
    ASSERT_TRUE(waitForPosition(500'000));
    ASSERT_TRUE(waitFor([&] { return player->durationUs() > 11'000'000; }));
    player->pause();

    // 12 s clip: 30 s forward from ~0.5 s lands on the end, 30 s back from there on 0.
    service.seekForward(*player);
    ASSERT_TRUE(waitFor([&] { return player->positionUs() > 11'500'000; })) << player->positionUs();
    service.seekPreview(*player);
    ASSERT_TRUE(waitFor([&] { return player->positionUs() < 100'000; })) << player->positionUs();

    const double start = player->volume();
    service.volumeUp(*player);
    ASSERT_TRUE(waitFor([&] { return player->volume() == start + 10; }));
    service.volumeDown(*player);
    ASSERT_TRUE(waitFor([&] { return player->volume() == start; }));
    service.volumeDown(*player);
    ASSERT_TRUE(waitFor([&] { return player->volume() == start - 10; }));
}

}  // namespace
