// The disk cache (bound, order of use, atomic files, what a restart finds), the decoded
// pictures in memory and the memory of failed addresses.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
