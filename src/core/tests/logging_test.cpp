#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/logging.h"

Q_LOGGING_CATEGORY(lcOther, "qt.other")

namespace {

struct RedactCase {
    const char* name;
    const char* in;
    const char* out;
};

TEST(LogRedaction, CredentialsInAddressesAreHidden)
{
    const RedactCase cases[] = {
        {"user and password in the authority", "GET http://bob:s3cret@tv.example:8080/get.php ok",
         "GET http://***@tv.example:8080/get.php ok"},
        {"user only", "https://bob@tv.example/list.m3u", "https://***@tv.example/list.m3u"},
        {"query credentials", "http://tv.example/player_api.php?username=bob&password=s3cret&action=get_live_streams",
         "http://tv.example/player_api.php?username=***&password=***&action=get_live_streams"},
        {"query credentials in any case, then a fragment", "http://h/get.php?USER=bob&Pass=x#top",
         "http://h/get.php?USER=***&Pass=***#top"},
        {"movie database key", "https://api.example/3/movie/1?api_key=abcdef&language=en",
         "https://api.example/3/movie/1?api_key=***&language=en"},
        {"live stream path", "open http://h:80/live/bob/s3cret/1234.ts", "open http://h:80/live/***/***/1234.ts"},
        {"movie path", "http://h/movie/bob/s3cret/77.mkv", "http://h/movie/***/***/77.mkv"},
        {"series path", "http://h/series/bob/s3cret/5.mp4", "http://h/series/***/***/5.mp4"},
        {"catch-up path", "http://h/timeshift/bob/s3cret/60/2024-01-02:10-00/42.ts",
         "http://h/timeshift/***/***/60/2024-01-02:10-00/42.ts"},
        {"short live form", "http://h:8080/bob/s3cret/1234", "http://h:8080/***/***/1234"},
        {"short live form with extension, quoted", "\"http://h/bob/s3cret/1234.m3u8\"",
         "\"http://h/***/***/1234.m3u8\""},
        {"several addresses in one text", "a http://u:p@h/x and http://h/live/u/p/1.ts",
         "a http://***@h/x and http://h/live/***/***/1.ts"},
        {"everything at once", "http://u:p@h/live/u/p/1.ts?token=abc", "http://***@h/live/***/***/1.ts?token=***"},
        // Left as they are.
        {"plain text", "box core opened in 12 ms", "box core opened in 12 ms"},
        {"address without credentials", "http://h/media/hls/index.m3u8", "http://h/media/hls/index.m3u8"},
        {"a longer path is not the short live form", "http://h/a/b/c/1234", "http://h/a/b/c/1234"},
        {"an API path with a query is not the short live form", "http://h/3/movie/1?language=en",
         "http://h/3/movie/1?language=en"},
        {"e-mail address outside an address", "write to bob@example.org", "write to bob@example.org"},
        {"a word that only starts like a key", "http://h/x?userid=7&passes=2", "http://h/x?userid=7&passes=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logging::redact(QString::fromUtf8(c.in)).toStdString(), std::string(c.out));
    }
}

TEST(LogFile, WritesOurCategoriesOnlyTimestampedAndRedacted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavlo.log"));
    ASSERT_EQ(startLogFile(path), QString());
    qCInfo(lcNetwork) << "request finished"
                      << "http://u:p@h/live/u/p/1.ts";
    qCWarning(lcStorage, "flush of %s failed", "core");
    qCDebug(lcOther) << "not ours";
    qWarning("uncategorised");
    stopLogFile();
    qCInfo(lcPlayback) << "after the log was stopped";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" info tavlo.network: request finished")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("http://***@h/live/***/***/1.ts")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("u:p")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" warning tavlo.storage: flush of core failed")));
    // An ISO date and time with milliseconds first.
    static const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})"));
    for (const QString& line : lines) EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
}

TEST(LogFile, OffByDefaultAndAnUnwritablePathIsReported)
{
    qunsetenv("TAVLO_LOG");
    EXPECT_EQ(initRootLogger(), QString());
    EXPECT_FALSE(lcNetwork().isInfoEnabled());
    EXPECT_FALSE(lcPlayback().isWarningEnabled());
    EXPECT_FALSE(startLogFile(QStringLiteral("/nonexistent-folder/x/tavlo.log")).isEmpty());
    EXPECT_FALSE(lcNetwork().isInfoEnabled());
}

}  // namespace
