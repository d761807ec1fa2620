// The route stack: push and pop with return actions, replacing every route.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/app_navigator.h"

namespace {

// Wraps a name in a ScreenViewModel whose second argument is always "X".
ScreenViewModel* screen(const char* name)
{
    return new ScreenViewModel(QString::fromLatin1(name), QStringLiteral("X"));
}

// replaceAll and push return false on failure. pop runs the return action given to push, and it
// refuses to remove the last route. A null screen is never pushed.
TEST(AppNavigator, PopRunsTheReturnActionAndNeverPopsTheLastRoute)
{
    AppNavigator nav;
    ASSERT_TRUE(nav.replaceAll(screen("home")));
    int returns = 0;
    ASSERT_TRUE(nav.push(screen("contents"), [&] { ++returns; }));
    EXPECT_EQ(nav.screens(), QStringList({"home", "contents"}));
    EXPECT_TRUE(nav.pop());
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(nav.currentScreen(), "home");
    EXPECT_FALSE(nav.pop()) << "the bottom route stays";
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_FALSE(nav.push(nullptr));
}

TEST(AppNavigator, AScreenPushedOverAnotherDropsItsWaitingFocusRequest)
{
    // A click moves home's focus and opens a screen at once: the keyboard request that
    // would follow the move must not reach a screen that is now covered.
    AppNavigator nav;
    ScreenViewModel* home = screen("home");
    ASSERT_TRUE(nav.replaceAll(home));
    // A 5 ms delay; the 50 ms wait below leaves ample time for a request that was not dropped.
    home->focusDelay = std::chrono::milliseconds(5);
    QSignalSpy requests(home, &FocusViewModel::focusRequested);
    home->moveFocus(4);
    // Pushing over home drops the focus request that moveFocus had scheduled.
    ASSERT_TRUE(nav.push(screen("playlist")));
    QTest::qWait(50);
    EXPECT_EQ(requests.size(), 0);
    EXPECT_EQ(home->focusedIndex(), 4) << "the focused element stays for the way back";
}

TEST(AppNavigator, ReplaceAllDropsEveryRouteWithoutRunningTheirReturnActions)
{
    AppNavigator nav;
    // The factory returns null for "unknown", so pushScreen fails for that name and the stack is
    // left unchanged.
    nav.setFactory([](const QString& name, const QVariantMap&) -> ScreenViewModel* {
        return name == "unknown" ? nullptr : new ScreenViewModel(name, QStringLiteral("X"));
    });
    nav.replaceAllWithScreen("splash");
    int returns = 0;
    nav.pushScreen("contents", {}, [&] { ++returns; });
    QPointer<ScreenViewModel> pushed = nav.current();
    QSignalSpy replaced(&nav, &AppNavigator::replaced);
    // Replacing every route emits replaced once and runs none of the return actions. The old
    // view-models are destroyed later through the event loop, which is why QPointer is polled with
    // qWaitFor.
    nav.replaceAllWithHome();
    EXPECT_EQ(nav.screens(), QStringList({"home"}));
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(returns, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pushed.isNull(); }, 1000)) << "replaced view-models are released";
    EXPECT_FALSE(nav.pushScreen("unknown"));
    EXPECT_EQ(nav.depth(), 1);
}

}  // namespace
