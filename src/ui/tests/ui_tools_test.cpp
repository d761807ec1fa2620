// The interface's fonts: names in any script are drawn with real glyphs, never the empty
// box of a missing one, through the fallback families after Roboto.
#include <QGlyphRun>
#include <QTextLayout>
#include <gtest/gtest.h>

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
