// Keys of remotes, keypads and media keyboards turned into the keys the maps know, and
// the app root applying that before the dialogs and the screen.
#include <QGuiApplication>
#include <QKeySequence>
#include <gtest/gtest.h>

#include "ui/app_root.h"
#include "ui/input/input_adapter.h"

namespace {

std::string keyName(int key)
{
    if (key == 0) return "(swallowed)";
    const QString name = QKeySequence(key).toString();
    return name.isEmpty() ? std::to_string(key) : name.toStdString();
}

TEST(InputAdapter, WindowKeys)
{
    struct Case {
        int key;
        bool editingText;
        int expected;
    };
    const Case cases[] = {
        {Qt::Key_Back, false, Qt::Key_Escape},
        {Qt::Key_Back, true, Qt::Key_Escape},
        {Qt::Key_Backspace, false, Qt::Key_Escape},
        {Qt::Key_Backspace, true, Qt::Key_Backspace},  // edits the field
        {Qt::Key_Enter, false, Qt::Key_Return},        // the keypad's
        {Qt::Key_Select, false, Qt::Key_Return},
        // Unchanged: the keyboard's own keys, and media keys (a player's business).
        {Qt::Key_Escape, false, Qt::Key_Escape},
        {Qt::Key_Return, false, Qt::Key_Return},
        {Qt::Key_Up, false, Qt::Key_Up},
        {Qt::Key_Tab, false, Qt::Key_Tab},
        {Qt::Key_Menu, false, Qt::Key_Menu},
        {Qt::Key_A, true, Qt::Key_A},
        {Qt::Key_MediaTogglePlayPause, false, Qt::Key_MediaTogglePlayPause},
        {Qt::Key_VolumeUp, false, Qt::Key_VolumeUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(keyName(c.key) + (c.editingText ? " while editing" : ""));
        EXPECT_EQ(keyName(input::windowKey(c.key, {c.editingText})), keyName(c.expected));
    }
}

TEST(InputAdapter, PlayerKeys)
{
    struct Case {
        int key;
        bool playing;
        int expected;
    };
    const Case cases[] = {
        {Qt::Key_MediaTogglePlayPause, true, Qt::Key_Space},
        {Qt::Key_MediaTogglePlayPause, false, Qt::Key_Space},
        // The combined key of media keyboards arrives as MediaPlay: it toggles.
        {Qt::Key_MediaPlay, true, Qt::Key_Space},
        {Qt::Key_MediaPlay, false, Qt::Key_Space},
        {Qt::Key_Play, false, Qt::Key_Space},
        // Pause only pauses.
        {Qt::Key_MediaPause, true, Qt::Key_Space},
        {Qt::Key_MediaPause, false, 0},
        {Qt::Key_MediaStop, true, Qt::Key_Escape},
        {Qt::Key_VolumeUp, true, Qt::Key_Up},
        {Qt::Key_VolumeDown, false, Qt::Key_Down},
        {Qt::Key_MediaNext, true, Qt::Key_MediaNext},
        {Qt::Key_MediaPrevious, true, Qt::Key_MediaPrevious},
        {Qt::Key_ChannelUp, true, Qt::Key_MediaNext},
        {Qt::Key_ChannelDown, true, Qt::Key_MediaPrevious},
        // The bar's own keys pass.
        {Qt::Key_Space, true, Qt::Key_Space},
        {Qt::Key_Left, true, Qt::Key_Left},
        {Qt::Key_Escape, true, Qt::Key_Escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(keyName(c.key) + (c.playing ? " while playing" : " while paused"));
        EXPECT_EQ(keyName(input::playerKey(c.key, c.playing)), keyName(c.expected));
    }
    for (const Case& c : cases) {
        const bool media = c.key != Qt::Key_Space && c.key != Qt::Key_Left && c.key != Qt::Key_Escape;
        EXPECT_EQ(input::isMediaKey(c.key), media) << keyName(c.key);
    }
}

// A screen that records the keys it is given.
class KeyProbe : public ScreenViewModel {
public:
    explicit KeyProbe(QList<int>* keys) : ScreenViewModel(QStringLiteral("probe"), QStringLiteral("Probe")), keys_(keys)
    {}
    bool handleKey(int key) override
    {
        keys_->append(key);
        return true;
    }

private:
    QList<int>* keys_;
};

TEST(InputAdapter, TheAppRootTranslatesBeforeTheDialogsAndTheScreen)
{
    AppRoot root;
    QList<int> keys;
    root.registerScreen(QStringLiteral("probe"), [&keys](AppRoot&, const QVariantMap&) { return new KeyProbe(&keys); });
    root.navigator()->replaceAllWithScreen(QStringLiteral("probe"));

    for (int key :
         {int(Qt::Key_Back), int(Qt::Key_Backspace), int(Qt::Key_Enter), int(Qt::Key_Select), int(Qt::Key_MediaPlay)})
        EXPECT_TRUE(root.handleKey(key));
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Return, Qt::Key_MediaPlay}));

    // A remote's Back closes a dialog as Escape does, and the screen does not see it.
    keys.clear();
    root.dialogs()->showYesNoAlertDialog(
        220, DefaultAnswer::Yes, [] {}, QStringLiteral("?"), QStringLiteral("Q"));
    ASSERT_EQ(root.dialogs()->count(), 1);
    EXPECT_TRUE(root.handleKey(Qt::Key_Back));
    EXPECT_EQ(root.dialogs()->count(), 0);
    EXPECT_TRUE(keys.isEmpty());

    // Under a question only the media keys reach the screen (a playing player), after
    // the window's translation; a remote's OK answers the question.
    int answered = 0;
    root.dialogs()->showYesNoAlertDialog(
        220, DefaultAnswer::No, [&] { ++answered; }, QStringLiteral("?"), QStringLiteral("Q"));
    for (int key : {int(Qt::Key_Up), int(Qt::Key_Down), int(Qt::Key_Space), int(Qt::Key_VolumeUp),
                    int(Qt::Key_MediaPlay), int(Qt::Key_Left), int(Qt::Key_Select)})
        EXPECT_TRUE(root.handleKey(key));
    EXPECT_EQ(keys, (QList<int>{Qt::Key_VolumeUp, Qt::Key_MediaPlay}));
    EXPECT_EQ(answered, 1) << "Left to YES, then Select";
    EXPECT_EQ(root.dialogs()->count(), 0);
}

}  // namespace
