#include "platform/secret_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QString keyPath(const QTemporaryDir& dir)
{
    return dir.path() + QStringLiteral("/.tavlo-secret.key");
}

TEST(SecretStore, SealsAndReadsBack)
{
    QTemporaryDir dir;
    platform::SecretStore store(dir.path());
    const QString secret = QStringLiteral("[{\"url\":\"http://h/get.php?username=u&password=p4ss\"}]");
    const std::optional<QString> sealed = store.protect(secret);
    ASSERT_TRUE(sealed) << store.lastError().toStdString();
    EXPECT_TRUE(platform::SecretStore::isSealed(*sealed));
    EXPECT_TRUE(platform::SecretStore::isSealed(sealed->toStdString()));
    EXPECT_FALSE(platform::SecretStore::isSealed(std::string_view("sealed:v")));
    EXPECT_FALSE(sealed->contains(QStringLiteral("p4ss")));
    EXPECT_NE(sealed, store.protect(secret)) << "each sealing uses a fresh nonce";
    EXPECT_EQ(store.reveal(*sealed), secret);
    // A later run with the same folder reads it, and the key file is the owner's alone.
    platform::SecretStore again(dir.path());
    EXPECT_EQ(again.reveal(*sealed), secret);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyPath(dir)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(store.reveal(*store.protect(QString())), QString());
    // Nothing but the key is left in the folder (no temporary files).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral(".tavlo-secret.key")});
}

TEST(SecretStore, ValuesFromBeforeSealingReadAsTheyStand)
{
    QTemporaryDir dir;
    platform::SecretStore store(dir.path());
    for (const char* v : {"", "1234", "[{\"id\":1}]"})
        EXPECT_EQ(store.reveal(QString::fromUtf8(v)), QString::fromUtf8(v));
}

TEST(SecretStore, DamagedOrForeignValuesDoNotOpen)
{
    QTemporaryDir a, b;
    platform::SecretStore mine(a.path()), other(b.path());
    const QString sealed = *mine.protect(QStringLiteral("4826"));
    ASSERT_TRUE(other.protect(QStringLiteral("x")));  // makes the other folder's key
    EXPECT_EQ(other.reveal(sealed), std::nullopt);
    EXPECT_FALSE(other.lastError().isEmpty());
    QString damaged = sealed;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_EQ(mine.reveal(damaged), std::nullopt);
    EXPECT_EQ(mine.reveal(QStringLiteral("sealed:v1:xx")), std::nullopt);
}

// A key file of the wrong length (cut short by a crash, or not ours) is refused, left
// as it is, and sealing then fails with a reason instead of storing the text as it is.
TEST(SecretStore, KeyFileOfTheWrongLengthIsRefused)
{
    for (const int length : {0, 16, 31, 33, 64}) {
        QTemporaryDir dir;
        const QByteArray content(length, 'k');
        {
            QFile f(keyPath(dir));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        platform::SecretStore store(dir.path());
        EXPECT_EQ(store.protect(QStringLiteral("4826")), std::nullopt) << length;
        EXPECT_TRUE(store.lastError().contains(QStringLiteral("refusing"))) << store.lastError().toStdString();
        EXPECT_EQ(store.reveal(QStringLiteral("sealed:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")), std::nullopt);
        QFile f(keyPath(dir));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content) << "the key file is not replaced";
    }
}

TEST(SecretStore, NoFolderMeansNoSealing)
{
    platform::SecretStore store{QString()};
    EXPECT_EQ(store.protect(QStringLiteral("4826")), std::nullopt);
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_EQ(store.reveal(QStringLiteral("plain")), QStringLiteral("plain"));
}

// Several first starts at once make one key between them: every one of them opens what
// any other sealed.
TEST(SecretStore, RacingFirstStartsShareOneKey)
{
    constexpr int kStarts = 8;
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir dir;
        std::vector<std::optional<QString>> sealed(kStarts);
        std::atomic<int> ready{0};
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.emplace_back([&, i] {
                platform::SecretStore store(dir.path());
                ++ready;
                while (ready < kStarts) std::this_thread::yield();
                sealed[size_t(i)] = store.protect(QStringLiteral("secret %1").arg(i));
            });
        }
        for (auto& t : starts) t.join();
        platform::SecretStore reader(dir.path());
        for (int i = 0; i < kStarts; ++i) {
            ASSERT_TRUE(sealed[size_t(i)]) << "start " << i;
            EXPECT_EQ(reader.reveal(*sealed[size_t(i)]), QStringLiteral("secret %1").arg(i)) << "start " << i;
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary key files left";
    }
}

}  // namespace
