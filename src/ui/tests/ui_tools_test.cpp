// The interface's fonts: names in any script are drawn with real glyphs, never the empty
// box of a missing one, through the fallback families after Roboto. And the screens'
// composed background picture.
#include <QGlyphRun>
#include <QImage>
#include <QTemporaryDir>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "ui/page_backdrop.h"
#include "ui/ui_tools.h"

namespace {

// The glyphs a text is drawn with in a font (index 0 is the "missing glyph" box).
QList<quint32> glyphsOf(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns()) glyphs << run.glyphIndexes();
    return glyphs;
}

TEST(UiFonts, NamesInEveryScriptHaveGlyphs)
{
    EXPECT_EQ(UiTools::fontFamilies().value(0), "Roboto");
    const std::pair<const char*, QString> names[] = {
        {"Latin", QStringLiteral("BBC One HD")},       {"Chinese", QString::fromUtf8("中央电视台新闻")},
        {"Japanese", QString::fromUtf8("日本テレビ")}, {"Korean", QString::fromUtf8("한국방송")},
        {"Arabic", QString::fromUtf8("قناة الجزيرة")}, {"Cyrillic", QString::fromUtf8("Первый канал")},
    };
    for (const auto& [script, name] : names) {
        for (const char* style : {"bodyLarge", "titleMedium"}) {
            const QList<quint32> glyphs = glyphsOf(name, UiTools::font(QString::fromLatin1(style), 18));
            EXPECT_FALSE(glyphs.isEmpty()) << script;
            EXPECT_FALSE(glyphs.contains(0u)) << script << " in " << style << " is drawn as boxes";
        }
    }
}

}  // namespace

// The screens' background: the picture stretched, the darkening gradient over it, all in
// one opaque picture.
TEST(PageBackdrop, ComposesThePictureUnderTheGradientIntoOneOpaquePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage grey(64, 36, QImage::Format_ARGB32);
    grey.fill(QColor(200, 200, 200));
    const QString path = dir.filePath(QStringLiteral("grey.png"));
    ASSERT_TRUE(grey.save(path));

    const QImage out = PageBackdrop::composed(QUrl::fromLocalFile(path), QSize(1280, 720));
    ASSERT_EQ(out.size(), QSize(1280, 720));
    EXPECT_FALSE(out.hasAlphaChannel()) << "drawn without blending";
    // #b3000000 at the left edge, #33000000 at the right, the picture stretched under it.
    struct Case {
        int x;
        int expected;
    };
    for (const Case& c : {Case{0, 200 * (255 - 0xb3) / 255}, Case{1279, 200 * (255 - 0x33) / 255},
                          Case{640, 200 * (255 - (0xb3 + 0x33) / 2) / 255}}) {
        SCOPED_TRACE(c.x);
        for (const int y : {0, 719}) EXPECT_NEAR(qRed(out.pixel(c.x, y)), c.expected, 3);
    }

    // A picture that cannot be read leaves black under the gradient; no size, no picture.
    const QImage missing = PageBackdrop::composed(QUrl::fromLocalFile(dir.filePath("none.png")), QSize(100, 50));
    ASSERT_EQ(missing.size(), QSize(100, 50));
    EXPECT_EQ(qRed(missing.pixel(50, 25)), 0);
    EXPECT_TRUE(PageBackdrop::composed(QUrl::fromLocalFile(path), QSize()).isNull());
}
