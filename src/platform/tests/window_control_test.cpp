// The window calls on a real (offscreen) window: the full-screen toggle of a window of
// fixed size lifts its fixed minimum and maximum, and puts them back with its size.
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/window_control.h"

namespace {

TEST(WindowControl, FullScreenLiftsTheFixedSizeAndComesBackToIt)
{
    QWindow window;
    window.resize(1280, 720);
    platform::WindowControl control;
    control.attach(&window);
    control.setResizable(false);
    window.show();
    ASSERT_EQ(window.minimumSize(), QSize(1280, 720));
    ASSERT_EQ(window.maximumSize(), QSize(1280, 720));
    EXPECT_FALSE(control.isFullScreen());

    control.setFullScreen(true);
    EXPECT_TRUE(control.isFullScreen());
    EXPECT_EQ(window.visibility(), QWindow::FullScreen);
    // Nothing holds it at 1280 × 720 any more: it takes the screen's size.
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
    EXPECT_GT(window.maximumSize().width(), 1280);
    if (window.screen()) {
        EXPECT_EQ(window.size(), window.screen()->geometry().size());
    }

    control.setFullScreen(false);
    EXPECT_FALSE(control.isFullScreen());
    EXPECT_EQ(window.size(), QSize(1280, 720));
    EXPECT_EQ(window.minimumSize(), QSize(1280, 720));
    EXPECT_EQ(window.maximumSize(), QSize(1280, 720));
    control.setFullScreen(false);  // already windowed: nothing changes
    EXPECT_EQ(window.size(), QSize(1280, 720));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
