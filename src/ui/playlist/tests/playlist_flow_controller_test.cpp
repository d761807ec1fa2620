// The playlist flow's reports as the user meets them: the home screen, the two dialogs with
// their texts and ways out, and the notice for a value that could not be saved.
#include "ui/playlist/playlist_flow_controller.h"

#include <gtest/gtest.h>

#include <functional>

#include "repositories/playlist_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"

namespace {

struct FlowFixture {
    FlowFixture()
    {
        navigator.setFactory([](const QString& screen, const QVariantMap&) {
            return new ScreenViewModel(screen, QStringLiteral("Probe"));
        });
        navigator.replaceAllWithScreen(QStringLiteral("splash"));
    }
    // No storage, no backend: only its events are used here.
    PlaylistRepository repository{nullptr, nullptr, nullptr};
    AppNavigator navigator;
    DialogService dialogs;
    int exits = 0;
    PlaylistFlowController controller{&repository, &navigator, &dialogs, UiContext{}, [this] { ++exits; }};
    PlaylistFlowEvents* events() { return repository.events(); }
};

TEST(PlaylistFlowController, ReadyForHomeReplacesTheSplash)
{
    FlowFixture f;
    emit f.events()->readyForHome();
    EXPECT_EQ(f.navigator.currentScreen(), "home");
    EXPECT_EQ(f.navigator.depth(), 1) << "back cannot return to the splash";
    EXPECT_EQ(f.dialogs.count(), 0);
}

TEST(PlaylistFlowController, TheFlowsDialogsCarryTheirTextsAndEndTheProgramOnExit)
{
    struct Case {
        const char* name;
        std::function<void(PlaylistFlowEvents*)> report;
        QString message;
        QString yesLabel;
    };
    const Case cases[] = {
        {"no backend", [](PlaylistFlowEvents* e) { emit e->backendUnreachable(); },
         "We are currently in the process of updating our server\nand will be back online shortly.", "RELOAD"},
        {"damaged box", [](PlaylistFlowEvents* e) { emit e->dataBoxDamaged(QStringLiteral("7")); },
         "The saved data of this playlist cannot be opened.\nGo on with an empty cache? The damaged file is kept "
         "aside.",
         "CONTINUE"},
    };
    for (const Case& c : cases) {
        FlowFixture f;
        c.report(f.events());
        ASSERT_EQ(f.dialogs.count(), 1) << c.name;
        DialogModel* dialog = f.dialogs.top();
        EXPECT_EQ(dialog->kind, "noConnection") << c.name;
        EXPECT_EQ(dialog->description, c.message) << c.name;
        EXPECT_EQ(dialog->image, "assets/images/image_connection.png") << c.name;
        EXPECT_EQ(dialog->yesLabel, c.yesLabel) << c.name;
        EXPECT_EQ(dialog->noLabel, "EXIT") << c.name;
        EXPECT_EQ(f.navigator.currentScreen(), "splash") << c.name;
        // By keys: Right to EXIT, Enter ends the program through the app's exit hook.
        EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Right));
        EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Return));
        EXPECT_EQ(f.exits, 1) << c.name;
        EXPECT_EQ(f.dialogs.count(), 0) << c.name;
    }
}

TEST(PlaylistFlowController, ContinueWithNothingHeldOnlyCloses)
{
    // The service holds no damaged selection (a newer one began): CONTINUE must not start
    // anything nor end the program.
    FlowFixture f;
    emit f.events()->dataBoxDamaged(QStringLiteral("7"));
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Return));
    EXPECT_EQ(f.dialogs.count(), 0);
    EXPECT_EQ(f.exits, 0);
    EXPECT_EQ(f.navigator.currentScreen(), "splash");
}

TEST(PlaylistFlowController, AValueNotSavedIsANotice)
{
    FlowFixture f;
    emit f.events()->notSaved(QStringLiteral("disk full"));
    ASSERT_EQ(f.dialogs.dialogs().size(), 1);
    auto* notice = qobject_cast<DialogModel*>(f.dialogs.dialogs().first());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->kind, "toast");
    EXPECT_EQ(notice->description, UtilRepository::saveFailedText());
}

}  // namespace
