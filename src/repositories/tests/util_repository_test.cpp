/*
 * Tests UtilRepository: translated texts with per-call defaults, the device identifier settled
 * from the TAVLO_MACHINE_ID environment variable and stored in the core box, preferences read from
 * core storage with defaults, and static helpers for formatting and classification. The fixture
 * resets globals and language strings, opens a fresh core box in a temporary directory, and builds
 * util over that StorageRepository, so every preference read goes through storage.
 */
#include "repositories/util_repository.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "box_store/box_store.h"
#include "core/app_settings.h"
#include "core/globals.h"
#include "repositories/storage_repository.h"

namespace {

// Member order matters: dir and storage are constructed before util, which keeps a pointer to
// storage.
class UtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetGlobals();
        LanguageStrings::clear();
        localDataPath = dir.path();
        // An ASSERT in SetUp stops the test when the core box cannot open, since every preference
        // and identifier check reads it.
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage())) << storage.lastError().toStdString();
    }
    void TearDown() override
    {
        // Unsets the identifier variable so that one test's value never reaches another test's
        // settleDeviceId.
        qunsetenv("TAVLO_MACHINE_ID");
        LanguageStrings::clear();
        boxstore::BoxStore::instance().closeAll();
    }

    QTemporaryDir dir;
    StorageRepository storage;
    UtilRepository util{&storage};
};

}  // namespace

TEST_F(UtilTest, TextsAreTheirDefaultsUntilALanguageIsInstalled)
{
    EXPECT_EQ(UtilRepository::getText("live_tv", "Live"), "Live");
    EXPECT_EQ(UtilRepository::getText("live_tv", "Live TV"), "Live TV") << "each call site's default stands";
    LanguageStrings::replace({{"live_tv", "Canlı TV"}, {"ok", ""}});
    EXPECT_EQ(UtilRepository::getText("live_tv", "Live"), "Canlı TV");
    EXPECT_EQ(UtilRepository::getText("ok", "OK"), "") << "a translation that is empty is still the translation";
    EXPECT_EQ(UtilRepository::getText("exit", "Exit"), "Exit");
}

TEST_F(UtilTest, DeviceIdIsReadFromTheSystemOnceWithoutAnyBrace)
{
    // Braces are stripped wherever they occur, inner ones too: "{ABC-{12}-DEF}" becomes
    // "ABC-12-DEF", and that is also what is stored as device-id.
    qputenv("TAVLO_MACHINE_ID", "{ABC-{12}-DEF}");
    EXPECT_EQ(QCoro::waitFor(util.settleDeviceId()), "ABC-12-DEF");
    EXPECT_EQ(storage.getCoreData("device-id"), "ABC-12-DEF");

    // The stored identifier wins over what the system reports now.
    qputenv("TAVLO_MACHINE_ID", "OTHER");
    EXPECT_EQ(QCoro::waitFor(util.settleDeviceId()), "ABC-12-DEF");
}

TEST_F(UtilTest, NoSystemIdentifierIsStoredEmptySoTheNextStartAsksAgain)
{
    // An empty system answer settles nothing: the next call reads the variable again and returns
    // its new value.
    qputenv("TAVLO_MACHINE_ID", "");
    EXPECT_EQ(QCoro::waitFor(util.settleDeviceId()), "");
    qputenv("TAVLO_MACHINE_ID", "LATER");
    EXPECT_EQ(QCoro::waitFor(util.settleDeviceId()), "LATER");
}

TEST_F(UtilTest, PreferencesHaveTheirDefaults)
{
    // With nothing stored, each getter gives its default: the lock code from AppSettings, 40 for
    // the subtitle size, 300 for the picture size and position 0.
    EXPECT_EQ(util.getLockCode(), AppSettings::instance().defaultLockCode);
    EXPECT_EQ(util.getTimeFormat(), "hh:mm AP");
    EXPECT_TRUE(util.getSubtitleEnabled());
    EXPECT_EQ(util.getSubtitleSize(), 40.0);
    // true asks for the background colour; in the next test subtitle-background-color feeds
    // getSubtitleColor(true).
    EXPECT_EQ(util.getSubtitleColor(true), 0xDD000000u);
    EXPECT_EQ(util.getSubtitleColor(false), 0xFFFFFFFFu);
    EXPECT_EQ(util.getPictureSize(), 300.0);
    EXPECT_EQ(util.getPicturePosition(), 0);
}

TEST_F(UtilTest, StoredPreferencesAreRead)
{
    // These saves are not awaited; the getters below read the values at once.
    storage.saveCoreData("lock-code", "1234");
    storage.saveCoreData("time-format", "24-hour");
    storage.saveCoreData("subtitle-enabled", "0");
    storage.saveCoreData("subtitle-size", "52.5");
    storage.saveCoreData("subtitle-color", "4294901760");  // 0xFFFF0000
    storage.saveCoreData("subtitle-background-color", "0");
    storage.saveCoreData("pip-size", "420.0");
    storage.saveCoreData("pip-position", "3");
    EXPECT_EQ(util.getLockCode(), "1234");
    // time-format stores a choice, not a pattern: "24-hour" reads as "HH:mm AP", while the default
    // is "hh:mm AP".
    EXPECT_EQ(util.getTimeFormat(), "HH:mm AP");
    // With that pattern 21:07 keeps its 24-hour hour and still gets the AP marker, giving "21:07
    // PM".
    EXPECT_EQ(util.formatTime(QDateTime(QDate(2024, 3, 5), QTime(21, 7))), "21:07 PM");
    EXPECT_FALSE(util.getSubtitleEnabled());
    EXPECT_EQ(util.getSubtitleSize(), 52.5);
    EXPECT_EQ(util.getSubtitleColor(false), 0xFFFF0000u);
    EXPECT_EQ(util.getSubtitleColor(true), 0u);
    EXPECT_EQ(util.getPictureSize(), 420.0);
    EXPECT_EQ(util.getPicturePosition(), 3);

    storage.saveCoreData("time-format", "12-hour");
    // "12-hour" gives a 12-hour clock, so 21:07 shows as "09:07 PM".
    EXPECT_EQ(util.formatTime(QDateTime(QDate(2024, 3, 5), QTime(21, 7))), "09:07 PM");
    // Damaged values fall back to the defaults instead of failing.
    storage.saveCoreData("subtitle-size", "big");
    storage.saveCoreData("subtitle-color", "white");
    EXPECT_EQ(util.getSubtitleSize(), 40.0);
    EXPECT_EQ(util.getSubtitleColor(false), 0xFFFFFFFFu);
}

TEST(UtilFormatting, TimeFromSeconds)
{
    // Below an hour only minutes and seconds show; from 3600 on, hours are added and not capped at
    // two digits, so 360000 seconds gives "100 : 00 : 00".
    const std::pair<qint64, const char*> cases[] = {
        {0, "00 : 00"},         {65, "01 : 05"},        {3599, "59 : 59"},
        {3600, "01 : 00 : 00"}, {3725, "01 : 02 : 05"}, {360000, "100 : 00 : 00"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(UtilRepository::getTimeStrFromSeconds(seconds), expected) << seconds;
}

TEST(UtilFormatting, SmallQuestions)
{
    // isAdult matches adult words in any case anywhere in the name, as in "my PORNO"; a split word
    // like "Adul t" and an empty name do not match.
    const std::pair<const char*, bool> adult[] = {
        {"Adult Movies", true}, {"XXX", true}, {"my PORNO", true}, {"Kids", false}, {"", false}, {"Adul t", false},
    };
    for (const auto& [name, expected] : adult) EXPECT_EQ(UtilRepository::isAdult(name), expected) << name;

    // Only the text after the last dot of the final path part counts, in any case: "dir.mp4/x" and
    // a bare "mkv" are not video files.
    const std::pair<const char*, bool> files[] = {
        {"/home/u/film.MP4", true}, {"a.b.mkv", true}, {"clip.h264", true},  {"noext", false}, {"x.mpeg", true},
        {"rec.TS", true},           {"c.webm", true},  {"notes.txt", false}, {"mkv", false},   {"dir.mp4/x", false},
    };
    for (const auto& [path, expected] : files) EXPECT_EQ(UtilRepository::isVideoFile(path), expected) << path;
    // The file dialog offers exactly the kinds the folder strip accepts.
    for (const QString& kind : UtilRepository::videoFileKinds()) {
        // Each kind must appear in the dialog filter as "*.kind" followed by a space or the
        // closing parenthesis, so no kind is matched only as the prefix of a longer entry.
        EXPECT_TRUE(UtilRepository::videoFileFilter().contains(QStringLiteral("*.") + kind + QLatin1Char(' ')) ||
                    UtilRepository::videoFileFilter().contains(QStringLiteral("*.") + kind + QLatin1Char(')')))
            << kind.toStdString();
        EXPECT_TRUE(UtilRepository::isVideoFile(QStringLiteral("/f/a.") + kind.toUpper())) << kind.toStdString();
    }

    EXPECT_EQ(UtilRepository::decodeBase64("SGVsbG8gd8O2cmxk"), "Hello wörld");
    // Text that is not valid Base64 decodes to an empty string.
    EXPECT_EQ(UtilRepository::decodeBase64("%%%"), "");
    // 2024-03-05 21:30 UTC is 2024-03-06 03:00 in the test's zone (UTC+05:30).
    EXPECT_EQ(UtilRepository::getDateFromStamp("1709674200", "yyyy-MM-dd HH:mm"), "2024-03-06 03:00");
    // A stamp that is not a number gives an empty string instead of a date.
    EXPECT_EQ(UtilRepository::getDateFromStamp("soon", "yyyy"), "");
}
