#include "core/app_settings.h"
#include "core/dot_env.h"

#include <gtest/gtest.h>

TEST(DotEnv, ReadsTheFormsAConfigurationUses)
{
    const auto r =
        parseDotEnv(QStringLiteral("# backend of this deployment\n"
                                   "API_URL=http://127.0.0.1:8080/api/\n"
                                   "\n"
                                   "export TMDB_KEY = 'abc def'\n"
                                   "APP_VERSION=\"1.2.3 \\\"beta\\\"\"\n"
                                   "PORTAL_URL=https://p.example/x # shown on the playlist screen\n"
                                   "EMPTY=\n"
                                   "HASH_IN_QUOTES=\"a # b\"\r\n"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.values.value("API_URL"), "http://127.0.0.1:8080/api/");
    EXPECT_EQ(r.values.value("TMDB_KEY"), "abc def");
    EXPECT_EQ(r.values.value("APP_VERSION"), "1.2.3 \"beta\"");
    EXPECT_EQ(r.values.value("PORTAL_URL"), "https://p.example/x");
    EXPECT_TRUE(r.values.contains("EMPTY"));
    EXPECT_EQ(r.values.value("EMPTY"), "");
    EXPECT_EQ(r.values.value("HASH_IN_QUOTES"), "a # b");
}

TEST(DotEnv, RejectsBrokenLines)
{
    for (const char* text : {"JUST_A_WORD\n", "=value\n", "KEY=\"unterminated\n", "BAD KEY=1\n"}) {
        EXPECT_FALSE(parseDotEnv(QString::fromUtf8(text)).ok()) << text;
    }
}

TEST(DotEnv, MissingOrEmptyFileIsAnError)
{
    EXPECT_FALSE(loadDotEnvFile(QStringLiteral("/nonexistent/.env")).ok());
}

TEST(AppSettings, AbsentKeysKeepTheShippedDefaults)
{
    AppSettings s;
    s.apply({{QStringLiteral("DEFAULT_LOCK_CODE"), QStringLiteral("1111")}});
    EXPECT_EQ(s.defaultLockCode, "1111");
    EXPECT_EQ(s.envelopeAlphabet.size(), 62);
    EXPECT_EQ(AppSettings().defaultLockCode, "4826");
}

TEST(AppSettings, MemoryBudgetIsWholeMiBAndAnythingElseKeepsTheDefault)
{
    const struct {
        const char* value;
        qint64 bytes;
    } cases[] = {
        {"128", 128 * MemoryBudget::kMiB},   {" 64 ", 64 * MemoryBudget::kMiB},     {"0", MemoryBudget::kDefaultBytes},
        {"-5", MemoryBudget::kDefaultBytes}, {"96MB", MemoryBudget::kDefaultBytes}, {"", MemoryBudget::kDefaultBytes},
    };
    for (const auto& c : cases) {
        AppSettings s;
        s.apply({{QStringLiteral("MEMORY_BUDGET_MB"), QString::fromLatin1(c.value)}});
        EXPECT_EQ(s.memoryBudgetBytes, c.bytes) << c.value;
    }
}

TEST(MemoryBudget, PicturesGetWhatTheCatalogueLeavesButNeverLessThanTheFloor)
{
    MemoryBudget budget(100, 30);
    EXPECT_EQ(budget.pictureShare(), 100);
    budget.setCatalogueBytes(60);
    EXPECT_EQ(budget.pictureShare(), 40);
    budget.setCatalogueBytes(90);
    EXPECT_EQ(budget.pictureShare(), 30);
    budget.setTotalBytes(200);
    EXPECT_EQ(budget.pictureShare(), 110);
}
