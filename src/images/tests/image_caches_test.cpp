// The disk cache (bound, order of use, atomic files, what a restart finds), the decoded
// pictures in memory and the budget they keep, and the memory of failed addresses.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "images/decoded_image_cache.h"
#include "images/failed_addresses.h"
#include "images/image_disk_cache.h"

using namespace images;
using namespace std::chrono_literals;

namespace {

QString address(int i)
{
    return QStringLiteral("http://example.test/p/%1.png").arg(i);
}
QByteArray bytes(int size, char fill)
{
    return QByteArray(size, fill);
}

qint64 folderBytes(const QString& path)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files | QDir::Hidden)) total += info.size();
    return total;
}

}  // namespace

TEST(ImageDiskCache, KeepsBytesUnderTheBoundDroppingTheLeastRecentlyUsed)
{
    QTemporaryDir dir;
    ImageDiskCache cache(dir.path(), 10'000);
    EXPECT_FALSE(cache.read(address(0)).has_value());
    ASSERT_TRUE(cache.write(address(0), bytes(3000, 'a')));
    ASSERT_TRUE(cache.write(address(1), bytes(3000, 'b')));
    ASSERT_TRUE(cache.write(address(2), bytes(3000, 'c')));
    EXPECT_EQ(cache.read(address(0)), bytes(3000, 'a'));  // 0 is now the most recently used
    ASSERT_TRUE(cache.write(address(3), bytes(3000, 'd')));

    EXPECT_FALSE(cache.read(address(1)).has_value());
    EXPECT_FALSE(QFile::exists(cache.pathFor(address(1))));
    for (int kept : {0, 2, 3}) EXPECT_TRUE(cache.read(address(kept)).has_value()) << kept;
    EXPECT_EQ(cache.totalBytes(), 9000);
    EXPECT_EQ(folderBytes(dir.path()), 9000);

    // Rewriting an address replaces its bytes and its share of the bound.
    ASSERT_TRUE(cache.write(address(3), bytes(100, 'e')));
    EXPECT_EQ(cache.read(address(3)), bytes(100, 'e'));
    EXPECT_EQ(cache.totalBytes(), 6100);

    // Larger than the whole bound: not kept, nothing else lost.
    EXPECT_FALSE(cache.write(address(4), bytes(10'001, 'f')));
    EXPECT_EQ(cache.count(), 3);

    cache.remove(address(0));
    EXPECT_FALSE(cache.read(address(0)).has_value());
    EXPECT_FALSE(QFile::exists(cache.pathFor(address(0))));
}

TEST(ImageDiskCache, AfterARestartCountsWhatIsThereRemovesLeftoversAndAppliesANewBound)
{
    QTemporaryDir dir;
    {
        ImageDiskCache cache(dir.path(), 100'000);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(cache.write(address(i), bytes(2000, char('a' + i))));
    }
    // A crash while writing leaves a temporary file; a stranger file does not belong here.
    const QString leftover = ImageDiskCache(dir.path(), 1).pathFor(address(9)) + QStringLiteral(".aB3xYz");
    for (const QString& path : {leftover, dir.path() + QStringLiteral("/notes.txt")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
    }

    ImageDiskCache again(dir.path(), 100'000);
    EXPECT_EQ(again.count(), 5);
    EXPECT_EQ(again.totalBytes(), 10'000);
    EXPECT_EQ(again.read(address(3)), bytes(2000, 'd'));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(folderBytes(dir.path()), 10'000);

    ImageDiskCache smaller(dir.path(), 5000);
    EXPECT_LE(smaller.totalBytes(), 5000);
    EXPECT_LE(folderBytes(dir.path()), 5000);
}

TEST(DecodedImageCache, HoldsPicturesBySizeWithinItsByteBound)
{
    DecodedImageCache cache(1024 * 1024);
    QImage tile(100, 100, QImage::Format_RGB32);  // 40 000 bytes
    tile.fill(Qt::red);
    for (int i = 0; i < 100; ++i) cache.insert(address(i), QSize(100, 100), FitMode::Fit, tile);
    EXPECT_LE(cache.bytes(), 1024 * 1024);
    EXPECT_GT(cache.count(), 20);
    EXPECT_FALSE(cache.find(address(99), QSize(100, 100), FitMode::Fit).isNull());
    EXPECT_TRUE(cache.find(address(0), QSize(100, 100), FitMode::Fit).isNull());  // dropped first

    // Another size or mode is another picture.
    EXPECT_TRUE(cache.find(address(99), QSize(50, 50), FitMode::Fit).isNull());
    EXPECT_TRUE(cache.find(address(99), QSize(100, 100), FitMode::Cover).isNull());

    QImage huge(1000, 1000, QImage::Format_RGB32);  // 4 MB: larger than the bound
    huge.fill(Qt::blue);
    cache.insert(address(500), QSize(), FitMode::Fit, huge);
    EXPECT_TRUE(cache.find(address(500), QSize(), FitMode::Fit).isNull());
    EXPECT_FALSE(cache.find(address(99), QSize(100, 100), FitMode::Fit).isNull());
}

// Pictures of whole "units" of 40 000 bytes (100 x 100 RGB32) per step.
constexpr qint64 kUnit = 100 * 100 * 4;

QImage picture(int units, QColor colour = Qt::green)
{
    QImage image(100, 100 * units, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(CountedImage, CountsThePixelsUntilTheLastCopyGoesAndNeverTwice)
{
    auto budget = std::make_shared<MemoryBudget>(10 * kUnit, 0);
    QImage first = countedImage(picture(2, Qt::red), budget);
    EXPECT_EQ(budget->pictureBytes(), 2 * kUnit);
    QImage second = first;  // shares the pixels
    QImage third = countedImage(picture(1), budget);
    EXPECT_EQ(budget->pictureBytes(), 3 * kUnit);

    // A copy that changes its pixels gets its own: the counted ones stay as they were.
    second.fill(Qt::blue);
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(budget->pictureBytes(), 3 * kUnit);

    first = QImage();
    EXPECT_EQ(budget->pictureBytes(), 1 * kUnit);
    third = QImage();
    EXPECT_EQ(budget->pictureBytes(), 0);
    EXPECT_EQ(budget->picturePeakBytes(), 3 * kUnit);
    EXPECT_TRUE(countedImage(QImage(), budget).isNull());
    EXPECT_EQ(budget->pictureBytes(), 0);
}

// Each step of a case, in order:
//   a      a picture of one unit decoded, admitted and cached under "a" (a3: three units)
//   ?a     a looked up again (shown again)
//   ^a     a looked up and kept on screen until the case ends
//   *a     a picture decoded for the screen only, kept there, never cached
//   cat2   the catalogue now takes two units (then the cache is trimmed)
// `kept`: what the cache holds at the end; `alive`: decoded units alive anywhere at the end,
// `peak`: the most there were at once.
struct EvictionCase {
    const char* name;
    qint64 totalUnits;
    qint64 floorUnits;
    const char* steps;
    const char* kept;
    qint64 alive;
    qint64 peak;
};

void PrintTo(const EvictionCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodedImageBudget : public ::testing::TestWithParam<EvictionCase> {};

TEST_P(DecodedImageBudget, DropsTheLeastRecentlyShownUntilThePicturesAliveFit)
{
    const EvictionCase& c = GetParam();
    auto budget = std::make_shared<MemoryBudget>(c.totalUnits * kUnit, c.floorUnits * kUnit);
    DecodedImageCache cache(budget);
    const QSize size(100, 100);
    std::map<QString, QImage> onScreen;
    QStringList names;
    for (const QString& step : QString::fromLatin1(c.steps).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1String("cat"))) {
            budget->setCatalogueBytes(step.mid(3).toLongLong() * kUnit);
            cache.trim();
        } else if (step.startsWith(QLatin1Char('?'))) {
            cache.find(step.mid(1), size, FitMode::Fit);
        } else if (step.startsWith(QLatin1Char('^'))) {
            onScreen[step.mid(1)] = cache.find(step.mid(1), size, FitMode::Fit);
        } else if (step.startsWith(QLatin1Char('*'))) {
            onScreen[step.mid(1)] = countedImage(picture(1), budget);
        } else {
            const QString name = step.left(1);
            const int units = step.size() > 1 ? step.mid(1).toInt() : 1;
            cache.insert(name, size, FitMode::Fit, cache.admit(picture(units)));
            names << name;
        }
    }
    QStringList kept;
    for (const QString& name : names)
        if (!kept.contains(name) && !cache.find(name, size, FitMode::Fit).isNull()) kept << name;
    EXPECT_EQ(kept.size(), cache.count()) << c.name;
    QStringList expected = QString::fromLatin1(c.kept).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::sort(kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected) << c.name;
    EXPECT_EQ(budget->pictureBytes(), c.alive * kUnit) << c.name;
    EXPECT_EQ(budget->picturePeakBytes(), c.peak * kUnit) << c.name;
    EXPECT_LE(cache.bytes(), budget->pictureShare()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodedImageBudget,
    ::testing::Values(EvictionCase{"within the share everything stays", 5, 0, "a b c", "a b c", 3, 3},
                      EvictionCase{"past the share the oldest goes", 3, 0, "a b c d", "b c d", 3, 3},
                      EvictionCase{"a picture shown again is kept over older ones", 3, 0, "a b c ?a d", "a c d", 3, 3},
                      EvictionCase{"pictures on screen only take from the share", 4, 0, "*x *y a b c d", "c d", 4, 4},
                      // Dropping a picture still on screen frees nothing: older ones go too, the one
                      // on screen is freed when its item lets go.
                      EvictionCase{"a cached picture on screen counts once", 3, 0, "a b ^a ^b c d", "d", 3, 3},
                      EvictionCase{"a picture larger than the whole share is not kept", 2, 0, "a b3", "a", 1, 4},
                      EvictionCase{"a growing catalogue shrinks the share", 4, 0, "a b c d cat2", "c d", 2, 4},
                      EvictionCase{"the floor holds whatever the catalogue takes", 4, 3, "a b c d cat4", "b c d", 3, 4},
                      EvictionCase{"more on screen than the share leaves the cache empty", 2, 0, "*x *y *z a", "", 3,
                                   4}),
    [](const ::testing::TestParamInfo<EvictionCase>& info) {
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(FailedAddresses, RemembersForAWhileWithinACount)
{
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    FailedAddresses failed(10min, 3, [&now] { return now; });
    failed.add(address(0));
    EXPECT_TRUE(failed.contains(address(0)));
    EXPECT_FALSE(failed.contains(address(1)));
    now += 9min;
    EXPECT_TRUE(failed.contains(address(0)));
    now += 1min;
    EXPECT_FALSE(failed.contains(address(0)));

    // Full: the one closest to expiring makes room.
    for (int i = 1; i <= 3; ++i) {
        failed.add(address(i));
        now += 1s;
    }
    failed.add(address(4));
    EXPECT_EQ(failed.count(), 3);
    EXPECT_FALSE(failed.contains(address(1)));
    EXPECT_TRUE(failed.contains(address(4)));
}
