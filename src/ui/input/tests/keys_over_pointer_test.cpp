#include "ui/input/keys_over_pointer.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Notes, for every end of a hover handler's hover, whether a key taking over caused it.
class HoverEnds : public QObject {
    Q_OBJECT

public:
    QList<bool> byKeys;
    Q_INVOKABLE void ended() { byKeys << KeysOverPointer::keysTakingOver(); }
};

// A window whose whole face is a hover-enabled area, as a list row or a button is, and a
// hover handler, as a player's controls have.
struct HoverWindow {
    QQuickView view;
    HoverEnds ends;
    QQuickItem* area = nullptr;

    HoverWindow()
    {
        view.rootContext()->setContextProperty(QStringLiteral("hoverEnds"), &ends);
        view.setSource(
            QUrl(QStringLiteral("data:text/plain,import QtQuick\n"
                                "Rectangle { width: 200; height: 200; focus: true\n"
                                "  MouseArea { objectName: \"area\"; anchors.fill: parent; hoverEnabled: true }\n"
                                "  HoverHandler { onHoveredChanged: if (!hovered) hoverEnds.ended() }\n"
                                "}")));
        view.show();
        area = view.rootObject() ? view.rootObject()->findChild<QQuickItem*>(QStringLiteral("area")) : nullptr;
    }
    bool hovered() const { return area->property("containsMouse").toBool(); }
    // A frame that changes something under the resting pointer, as a scrolled list does.
    void changeAFrame()
    {
        view.rootObject()->setProperty("color", view.rootObject()->property("color").value<QColor>().lighter());
        QTest::qWait(50);
    }
};

}  // namespace

TEST(KeysOverPointer, AKeyEndsTheRestingPointersHoverUntilItMovesAgain)
{
    struct Case {
        const char* name;
        bool watched;        // the window has the key watch
        bool hoverAfterKey;  // the area is still hovered after a key (and a changed frame)
    } cases[] = {
        {"without the watch the resting pointer keeps its hover", false, true},
        {"with the watch a key ends it", true, false},
    };
    for (const auto& c : cases) {
        HoverWindow w;
        ASSERT_TRUE(w.area) << c.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.view)) << c.name;
        KeysOverPointer* watch = c.watched ? new KeysOverPointer(&w.view) : nullptr;

        QTest::mouseMove(&w.view, QPoint(50, 50));
        QTRY_VERIFY_WITH_TIMEOUT(w.hovered(), 2000);
        if (watch) {
            EXPECT_TRUE(watch->pointerActive()) << c.name;
        }

        QTest::keyClick(&w.view, Qt::Key_Down);
        w.changeAFrame();
        EXPECT_EQ(w.hovered(), c.hoverAfterKey) << c.name;
        // The handler's hover ended while the key took over, and says so.
        EXPECT_EQ(w.ends.byKeys, c.watched ? QList<bool>{true} : QList<bool>{}) << c.name;
        EXPECT_FALSE(KeysOverPointer::keysTakingOver()) << c.name;
        if (watch) {
            EXPECT_FALSE(watch->pointerActive()) << c.name;
        }

        // A second key changes nothing; the pointer's next move hovers again.
        QTest::keyClick(&w.view, Qt::Key_Down);
        EXPECT_EQ(w.hovered(), c.hoverAfterKey) << c.name;
        QTest::mouseMove(&w.view, QPoint(60, 60));
        QTRY_VERIFY_WITH_TIMEOUT(w.hovered(), 2000);
        if (watch) {
            EXPECT_TRUE(watch->pointerActive()) << c.name;
        }
    }
}

#include "keys_over_pointer_test.moc"
