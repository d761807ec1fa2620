// The shared controls and dialog views, drawn in an offscreen window: every file loads,
// and the looks the screens rely on (hover growth, focused face, PIN field limits).
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>

#include "ui/dialog_service.h"
#include "ui/pin_code_view_model.h"
#include "ui/ui_tools.h"

// Both QML modules are linked into the test binary statically, so they are imported by name here;
// the engine then finds the files under the qrc:/qt/qml import path added in SetUp.
Q_IMPORT_QML_PLUGIN(Tavlo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tavlo_ImagesPlugin)

namespace {

class ControlsTest : public ::testing::Test {
protected:
    // Each test gets a fresh 1280x720 window that is shown and exposed before any control is
    // created, so sizes, hovers and grabs all act on a real scene.
    void SetUp() override
    {
        engine.addImportPath("qrc:/qt/qml");
        window.resize(1280, 720);
        window.show();
        // ASSERT in SetUp stops the test, so no test runs against a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Park the pointer away from everything.
        QTest::mouseMove(&window, QPoint(1279, 719));
    }

    // Creates a control from the Tavlo module inside the window; null on any QML error.
    QQuickItem* create(const QString& file, const QVariantMap& properties = {})
    {
        // Every path is relative to the module's folder, e.g. "controls/NormalBtn.qml" becomes
        // qrc:/qt/qml/Tavlo/controls/NormalBtn.qml.
        QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Tavlo/" + file));
        if (component.isError()) {
            ADD_FAILURE() << file.toStdString() << ": " << component.errorString().toStdString();
            return nullptr;
        }
        // The initial properties are set before the component finishes building, so bindings
        // inside the file see them from the start.
        QObject* object = component.createWithInitialProperties(properties);
        auto* item = qobject_cast<QQuickItem*>(object);
        // A file that loads but fails to build, or builds something that is not an item, is
        // reported with the component's errors and its object deleted, so callers only ever get an
        // item or null.
        if (!item) {
            ADD_FAILURE() << file.toStdString() << " did not build: " << component.errorString().toStdString();
            delete object;
            return nullptr;
        }
        // The visual parent puts the item into the scene; the QObject parent makes the window's
        // content item own it, so it goes when the window does.
        item->setParentItem(window.contentItem());
        item->setParent(window.contentItem());
        return item;
    }

    // One key click per character, sent to the window and so to whichever item holds the active
    // focus.
    void typeText(const char* text)
    {
        for (const char* c = text; *c; ++c) QTest::keyClick(&window, *c);
    }

    static QQuickItem* child(QQuickItem* root, const QString& name) { return root->findChild<QQuickItem*>(name); }
    QPoint centre(QQuickItem* item)
    {
        // The item's middle in window coordinates, rounded to whole pixels, for pointer moves and
        // clicks.
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // Declaration order matters: tools is built after dialogs because it takes its address, and
    // the window, declared last, is destroyed first, so its items go while the engine still
    // exists.
    DialogService dialogs;
    UiTools tools{nullptr, &dialogs, nullptr};
    QQmlEngine engine;
    QQuickWindow window;
};

TEST_F(ControlsTest, EveryControlAndDialogViewLoads)
{
    const char* files[] = {
        "controls/AppText.qml",
        "controls/NormalBtn.qml",
        "controls/IconBtn.qml",
        "controls/TextBtn.qml",
        "controls/CheckItem.qml",
        "controls/NormalInputWidget.qml",
        "controls/LockInputWidget.qml",
        "controls/BackBtn.qml",
        "controls/HeaderView.qml",
        "controls/PageBackground.qml",
        "controls/LoadingIndicator.qml",
        "controls/CopyTextWidget.qml",
        "controls/ContentDefaultImage.qml",
        "controls/TimeCounter.qml",
        "controls/AppVersionWidget.qml",
        "controls/PlaylistNoContentView.qml",
        "dialogs/DialogFrame.qml",
        "dialogs/Backdrop.qml",
    };
    // Each file is built with its default properties; the file name is added to the failure, on
    // top of the QML error create() reports.
    for (const char* file : files) EXPECT_NE(create(file), nullptr) << file;
}

TEST_F(ControlsTest, NormalBtnFaceGrowsUnderThePointer)
{
    // Expected sizes: a 160x55 box, and a face set in by 3 on each side while idle, i.e. 160-6=154
    // wide and 55-6=49 high.
    QQuickItem* button =
        create("controls/NormalBtn.qml", {{"btnWidth", 150}, {"btnHeight", 45}, {"idleInset", 3}, {"shadowSize", 0}});
    ASSERT_NE(button, nullptr);
    button->setPosition(QPointF(100, 100));
    QQuickItem* face = child(button, "face");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(button->width(), 160);
    EXPECT_EQ(face->width(), 154) << "set in by 3 on each side while the pointer is away";
    EXPECT_EQ(face->height(), 49);
    // The shadow is taken as the button's first child item.
    QQuickItem* shadow = button->childItems().value(0);
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->isVisible()) << "size 0: no shadow at all";

    QTest::mouseMove(&window, centre(button));
    // The growth is animated, so the size is polled for up to 2 seconds rather than checked at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return face->width() == 160; }, 2000)) << "fills its box under the pointer";
    EXPECT_EQ(face->height(), 55);
    // The string-based SIGNAL form is used because the signal is declared in QML and has no C++
    // pointer to name.
    QSignalSpy tapped(button, SIGNAL(tapped()));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre(button));
    EXPECT_EQ(tapped.count(), 1);
    QTest::mouseMove(&window, QPoint(1279, 719));
    // Moving back to the parked corner shrinks the face to its idle 154.
    EXPECT_TRUE(QTest::qWaitFor([&] { return face->width() == 154; }, 2000));
}

TEST_F(ControlsTest, IconBtnFocusedLookWhateverItsColour)
{
    // With btnWidth 200 and inset 10 the face is 190 wide idle and 210 focused, so the box is 210
    // wide with the face set in by 10 on each side.
    QQuickItem* button = create("controls/IconBtn.qml", {{"btnWidth", 200},
                                                         {"btnHeight", 100},
                                                         {"inset", 10},
                                                         {"iconSize", 40},
                                                         {"color", QColor("#123456")},
                                                         {"icon", "qrc:/assets/images/tv_icon.png"}});
    ASSERT_NE(button, nullptr);
    QQuickItem* face = child(button, "face");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->property("color").value<QColor>(), QColor("#123456"));
    EXPECT_EQ(face->width(), 190) << "set in by the inset on each side";
    // Focus overrides the given colour: the face switches to the focused colour whatever color was
    // passed in.
    button->setProperty("isFocused", true);
    EXPECT_EQ(face->property("color").value<QColor>(), QColor("#a80919"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return face->width() == 210; }, 2000)) << "fills its box when focused";
    bool wider = false;
    // Every visible image among the face's descendants is checked, and the last one found decides
    // the result.
    for (QQuickItem* image : face->findChildren<QQuickItem*>())
        if (image->metaObject()->className() == QByteArray("QQuickImage") && image->isVisible())
            wider = image->width() == 45;
    EXPECT_TRUE(wider) << "the picture is 5 wider when focused";

    QSignalSpy hovered(button, SIGNAL(hovered()));
    ASSERT_TRUE(hovered.isValid());
    // The button is moved away from the origin first, so the pointer enters it from outside.
    button->setPosition(QPointF(300, 300));
    QTest::mouseMove(&window, centre(button));
    // The signal may already have arrived during the move; otherwise it is waited for for up to a
    // second.
    EXPECT_TRUE(hovered.count() >= 1 || hovered.wait(1000)) << "pointer entry reports hovered";
}

TEST_F(ControlsTest, RaisedButtonDrawsItsGlowWithoutShaders)
{
    // The offscreen window is drawn by Qt Quick's software scene graph, which runs no
    // shader effects: the glow must show there too, light up-left and dark down-right.
    window.setColor(QColor(128, 128, 128));
    QQuickItem* button = create("controls/IconBtn.qml", {{"btnWidth", 200},
                                                         {"btnHeight", 100},
                                                         {"inset", 10},
                                                         {"shadow", true},
                                                         {"shadowSize", 4},
                                                         {"color", QColor("#262b40")}});
    ASSERT_NE(button, nullptr);
    button->setPosition(QPointF(100, 100));
    QQuickItem* face = child(button, "face");
    ASSERT_NE(face, nullptr);
    const QRect edge = face->mapRectToScene(QRectF(0, 0, face->width(), face->height())).toRect();
    QImage shot;
    // The first frames may not yet show the glow, so the window is grabbed until the pixel two to
    // the left of the face's middle row differs from the grey background.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = window.grabWindow();
            return !shot.isNull() && shot.pixelColor(edge.left() - 2, edge.center().y()).red() != 128;
        },
        2000))
        << "no glow beside the face";
    const int y = edge.center().y();
    const int x = edge.center().x();
    // Next to the face's left and top edges mostly the white glow (12 %) over grey, next to
    // its right and bottom edges the black one (38 %); each reaches a little past the
    // other's side. Nothing well away from the face.
    for (const QPoint light : {QPoint(edge.left() - 2, y), QPoint(x, edge.top() - 2)})
        EXPECT_GE(shot.pixelColor(light).red(), 136) << light.x() << "," << light.y();
    for (const QPoint dark : {QPoint(edge.right() + 2, y), QPoint(x, edge.bottom() + 2)})
        EXPECT_LE(shot.pixelColor(dark).red(), 90) << dark.x() << "," << dark.y();
    // Forty pixels left of the face the background's grey is untouched.
    EXPECT_EQ(shot.pixelColor(edge.left() - 40, y).red(), 128);
}

TEST_F(ControlsTest, LockInputHoldsFourCharactersAndSubmitsEvenEmpty)
{
    QQuickItem* field = create("controls/LockInputWidget.qml");
    ASSERT_NE(field, nullptr);
    field->setWidth(300);
    auto* input = child(field, "pinInput");
    ASSERT_NE(input, nullptr);
    QSignalSpy submitted(field, SIGNAL(submitted(QString)));
    input->forceActiveFocus();
    // Return on an empty field still submits, once, with an empty string.
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.first().first().toString(), "");
    EXPECT_FALSE(input->hasActiveFocus()) << "finishing the edit takes the focus away";

    input->forceActiveFocus();
    // Five keys are typed but only the first four are kept, and the display shows four bullet
    // characters.
    typeText("12345");
    EXPECT_EQ(input->property("text").toString(), "1234");
    EXPECT_EQ(input->property("displayText").toString(), QString(4, QChar(0x2022)));
}

TEST_F(ControlsTest, PinPromptShowsTheRedLineAndEmptiesTheInput)
{
    int unlocked = 0;
    // The callback only counts how often the prompt reports an unlock.
    DialogModel* dialog = dialogs.showLockAlert([&] { ++unlocked; });
    QQuickItem* view = create("dialogs/AlertDialogView.qml", {{"dialog", QVariant::fromValue(dialog)}});
    ASSERT_NE(view, nullptr);
    // The view is given the window's size; the frame inside keeps a fixed 400x300.
    view->setSize(QSizeF(1280, 720));
    auto* frame = child(view, "dialogFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width(), 400);
    EXPECT_EQ(frame->height(), 300);
    QQuickItem* input = nullptr;
    // The focus arrives only after the prompt is drawn, so the test polls for the named input and
    // its focus together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (input = child(view, "pinInput")) && input->hasActiveFocus(); }, 2000))
        << "the input takes the focus once the prompt is drawn";
    EXPECT_EQ(dialog->focusedButton(), "pinInput");
    typeText("1111");
    // Enter is not the input's: it goes on unused to the window's key root, which hands
    // it to the dialog service (Main.qml does), so it is answered once, by the prompt.
    QTest::keyClick(&window, Qt::Key_Return);
    auto* message = child(view, "pinMessage");
    ASSERT_NE(message, nullptr);
    // No Main.qml is loaded here, so the window's Return reaches no dialog service and the message
    // stays empty.
    EXPECT_EQ(message->property("text").toString(), "") << "the view alone submits nothing";
    // Handing Return to the service directly stands in for the window's key root: the wrong PIN
    // sets the message, clears the input and gives it the focus again.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return));
    EXPECT_EQ(message->property("text").toString(), "Please Introduce Correct PIN");
    EXPECT_EQ(input->property("text").toString(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->hasActiveFocus(); }, 2000)) << "ready for the next try";
    typeText("4826");
    QTest::keyClick(&window, Qt::Key_Return);
    // The second entry is accepted: the callback runs once and the service has no dialog left.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return));
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(dialogs.count(), 0);
}

}  // namespace

int main(int argc, char** argv)
{
    // The platform must be chosen before the application object exists; one given in the
    // environment is kept, otherwise the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
