#include "platform/secret_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(SecretStore, SealsAndReadsBack)
{
    QTemporaryDir dir;
    platform::SecretStore store(dir.path());
    const QString secret = QStringLiteral("[{\"url\":\"http://h/get.php?username=u&password=p4ss\"}]");
    const QString sealed = store.protect(secret);
    EXPECT_TRUE(platform::SecretStore::isSealed(sealed));
    EXPECT_FALSE(sealed.contains(QStringLiteral("p4ss")));
    EXPECT_NE(sealed, store.protect(secret)) << "each sealing uses a fresh nonce";
    EXPECT_EQ(store.reveal(sealed), secret);
    // A later run with the same folder reads it, and the key file is the owner's alone.
    platform::SecretStore again(dir.path());
    EXPECT_EQ(again.reveal(sealed), secret);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/.tavlo-secret.key").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(store.reveal(store.protect(QString())), QString());
}

TEST(SecretStore, ValuesFromBeforeSealingReadAsTheyStand)
{
    QTemporaryDir dir;
    platform::SecretStore store(dir.path());
    for (const char* v : {"", "1234", "[{\"id\":1}]"}) EXPECT_EQ(store.reveal(QString::fromUtf8(v)), QString::fromUtf8(v));
}

TEST(SecretStore, DamagedOrForeignValuesDoNotOpen)
{
    QTemporaryDir a, b;
    platform::SecretStore mine(a.path()), other(b.path());
    QString sealed = mine.protect(QStringLiteral("4826"));
    EXPECT_EQ(other.reveal(sealed), std::nullopt);
    QString damaged = sealed;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_EQ(mine.reveal(damaged), std::nullopt);
    EXPECT_EQ(mine.reveal(QStringLiteral("sealed:v1:xx")), std::nullopt);
}
