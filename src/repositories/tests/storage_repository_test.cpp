/*
 * Tests StorageRepository and the PlaylistSession objects it hands out, each against a temporary
 * directory that the fixture makes the data path for the test. The repository first opens the core
 * box with initCoreStorage, then opens one data box per playlist and starts a session over it.
 * Only the latest session is active: starting another ends the previous one and closes its box,
 * unless the new session reuses that same box. On disk the lock code, device key and playlist list
 * are sealed through platform::SecretStore, yet they read back plain. Faults injected into box
 * file operations check how failed writes and syncs reach whoever called the save.
 */
#include "repositories/storage_repository.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "box_store/box_store.h"
#include "box_store/testing.h"
#include "core/globals.h"
#include "platform/secret_store.h"
#include "repositories/tests/box_faults.h"

namespace {

class StorageTest : public ::testing::Test {
protected:
    // Creates a QCoreApplication once for the suite if none exists yet; argc is static because the
    // application keeps a reference to it for as long as it lives.
    static void SetUpTestSuite()
    {
        static int argc = 0;
        if (!QCoreApplication::instance()) new QCoreApplication(argc, nullptr);
    }
    // Points the global localDataPath at this test's empty temporary directory, so every box opens
    // a fresh file; this must happen before any repository opens a box.
    void SetUp() override { localDataPath = dir.path(); }
    // Closes all open boxes after each test, which runs before the QTemporaryDir member is
    // destroyed and removes their files.
    void TearDown() override { boxstore::BoxStore::instance().closeAll(); }

    QTemporaryDir dir;
};

// Reads a file's raw bytes so tests can search what is actually on disk; if the open fails,
// readAll returns an empty array.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

// splitCommaList must undo the way writers join ids with commas. An empty string gives an empty
// list, but each comma separates fields, so "5," keeps an empty last id and "," gives two empty
// ids.
TEST(CommaList, SplitsAsTheWritersJoin)
{
    struct Case {
        const char* stored;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}}, {"5,", {"5", ""}}, {"5", {"5"}}, {"3,2,1", {"3", "2", "1"}}, {",", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommaList(QString::fromUtf8(c.stored)), c.expected) << c.stored;
}

TEST_F(StorageTest, UnwrittenKeysReadEmptyAndASessionWithoutABoxKeepsNothing)
{
    // A playlist whose box could not be opened still loads: its session reads nothing and
    // refuses every save, without a crash.
    const PlaylistSession boxless(QStringLiteral("1"), nullptr, PlaylistAccount{});
    EXPECT_EQ(boxless.getString("favorite-movies"), "");
    EXPECT_FALSE(boxless.putString("favorite-movies", "1"));
    // saveString is awaited here; its SaveResult converts to false and carries the error text when
    // no box is open.
    const SaveResult refused = QCoro::waitFor(boxless.saveString("favorite-movies", "1"));
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, "no playlist box is open");

    StorageRepository storage;
    // initCoreStorage must succeed before any playlist storage is opened; when it fails, lastError
    // holds the reason.
    ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage())) << storage.lastError().toStdString();
    const SessionPtr session = QCoro::waitFor(storage.initDataStorage("1"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->playlistId(), "1");
    // With boxes open, keys never written read as empty strings, both from the core box and from a
    // playlist session.
    EXPECT_EQ(storage.getCoreData("time-format"), "");
    EXPECT_EQ(session->getString("saved-movies"), "");
}

TEST_F(StorageTest, ListsByKind)
{
    StorageRepository storage;
    ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
    const SessionPtr session = QCoro::waitFor(storage.initDataStorage("9"));
    ASSERT_TRUE(session);
    // These saves are not awaited; the reads below still see the values, because a save puts the
    // value before its disk write finishes.
    session->saveString("watched-series", "5,");
    session->saveString("favorite-channels", "7,8");
    session->saveString("locked-channels", "12,30");
    // Kinds map onto stored keys: series history comes from watched-series, keeping the trailing
    // comma as an empty id, and program has no watched list at all.
    EXPECT_EQ(session->watchedIds(ContentsType::series), (QStringList{"5", ""}));
    EXPECT_EQ(session->favouriteIds(ContentsType::channel), (QStringList{"7", "8"}));
    EXPECT_EQ(session->watchedIds(ContentsType::program), QStringList{});
    // Hidden categories for movies, channels and series all read the one locked-channels list,
    // while episodes have none.
    EXPECT_EQ(session->hiddenCategoryIds(ContentsType::movie), (QStringList{"12", "30"}));
    EXPECT_EQ(session->hiddenCategoryIds(ContentsType::channel), session->hiddenCategoryIds(ContentsType::movie));
    EXPECT_EQ(session->hiddenCategoryIds(ContentsType::series), session->hiddenCategoryIds(ContentsType::movie));
    EXPECT_EQ(session->hiddenCategoryIds(ContentsType::episode), QStringList{});
}

TEST_F(StorageTest, EachPlaylistKeepsItsOwnHistory)
{
    StorageRepository storage;
    // setBoxName is static and gives a playlist's box name by prefixing "tavlo-" to its id, so 42
    // becomes tavlo-42.
    EXPECT_EQ(StorageRepository::setBoxName("42"), "tavlo-42");
    ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
    const SessionPtr first = QCoro::waitFor(storage.initDataStorage("42"));
    ASSERT_TRUE(first);
    first->saveString("favorite-movies", "100");
    // A second playlist gets its own box, so the value saved for playlist 42 is not visible here.
    const SessionPtr second = QCoro::waitFor(storage.initDataStorage("7"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getString("favorite-movies"), "");
    second->saveString("favorite-movies", "200");
    // Returning to 42 reopens its box and reads back what was saved there before the switch.
    const SessionPtr again = QCoro::waitFor(storage.initDataStorage("42"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getString("favorite-movies"), "100");
}

TEST_F(StorageTest, ASessionOwnsItsBoxUntilTheNextOneTakesOver)
{
    StorageRepository storage;
    ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
    PlaylistAccount account;
    account.serverUrl = "http://a";
    account.playerApiUrl = "http://a/player_api.php?username=u&password=p";
    // A nonzero offset and a player API address make it possible to tell that the session keeps
    // this exact account rather than a default one.
    account.serverTimeOffset = -7200;
    // The box is opened separately so the test keeps a handle on it and can later see it closed
    // when the session ends.
    auto boxA = QCoro::waitFor(storage.openDataBox("a"));
    ASSERT_TRUE(boxA);
    const SessionPtr a = QCoro::waitFor(storage.startSession("a", boxA, account));
    EXPECT_TRUE(a->isActive());
    EXPECT_EQ(a->account().playerApiUrl, account.playerApiUrl) << "the session carries its account";
    EXPECT_EQ(a->account().serverTimeOffset, -7200);
    // putBytes writes at once and reports success; getBytes returns an optional that is empty for
    // a key never written.
    EXPECT_TRUE(a->putBytes("saved-movies", "[1]"));
    EXPECT_EQ(a->getBytes("saved-movies").value_or(""), "[1]");

    // Another playlist: the first session ends, refuses writes, and its box is closed.
    const SessionPtr b =
        QCoro::waitFor(storage.startSession("b", QCoro::waitFor(storage.openDataBox("b")), PlaylistAccount{}));
    EXPECT_FALSE(a->isActive());
    // endedFlag exposes an atomic flag, and starting the other session sets it to true.
    EXPECT_TRUE(a->endedFlag()->load());
    EXPECT_TRUE(b->isActive());
    EXPECT_TRUE(boxA->isClosed());
    EXPECT_FALSE(a->putBytes("saved-movies", "[2]"));
    const SaveResult late = QCoro::waitFor(a->saveString("favorite-movies", "5"));
    EXPECT_FALSE(late) << "an ended session writes nothing";
    EXPECT_EQ(late.error, "no playlist box is open");
    EXPECT_EQ(b->getBytes("saved-movies"), std::nullopt) << "b's box knows nothing of a's lists";
    EXPECT_EQ(b->account().playerApiUrl, "");
    EXPECT_EQ(a->account().playerApiUrl, account.playerApiUrl) << "a's account is a's, after the switch too";

    // The same playlist again: a new session over the same open box, which stays open.
    const SessionPtr b2 = QCoro::waitFor(storage.startSession("b", b->dataBox(), PlaylistAccount{}));
    // Even over the same box, the earlier session b is ended; the box stays open because b2 now
    // uses it.
    EXPECT_FALSE(b->isActive());
    EXPECT_FALSE(b2->dataBox()->isClosed());

    // Back to a: its box is read anew from its file, with what a wrote while active.
    const SessionPtr a2 = QCoro::waitFor(storage.initDataStorage("a"));
    ASSERT_TRUE(a2);
    EXPECT_EQ(a2->getString("saved-movies"), "[1]");
    EXPECT_EQ(a2->getString("favorite-movies"), "");
    // Switching away from b closes b's box, just as a's was closed.
    EXPECT_TRUE(b2->dataBox()->isClosed());

    // Deleting the active playlist's box ends its session.
    QCoro::waitFor(storage.closeDataStorage("a"));
    EXPECT_FALSE(a2->isActive());
    EXPECT_TRUE(a2->dataBox()->isClosed());
    EXPECT_FALSE(QCoro::waitFor(a2->saveString("saved-movies", "[3]")));
    resetGlobals();
}

TEST_F(StorageTest, SecretsAreSealedOnDiskAndSurviveARestart)
{
    {
        StorageRepository storage;
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        // Three secrets sit under different keys: a password inside the playlist list, the lock
        // code and the device key. time-format is a plain preference kept for contrast.
        storage.saveCoreData("playlists", R"([{"id":1,"url":"http://h/get.php?username=u&password=hunter2"}])");
        storage.saveCoreData("lock-code", "9731");
        storage.saveCoreData("device-key", "558812");
        storage.saveCoreData("time-format", "24-hour");
        EXPECT_EQ(storage.getCoreData("lock-code"), "9731");
        // flush writes pending changes to the file before the repository goes out of scope and the
        // boxes are closed, so the byte checks below read what was written.
        storage.flush();
    }
    boxstore::BoxStore::instance().closeAll();
    // Searches the core box file for each value: no secret may appear as plain text, while the
    // preference must.
    const QByteArray onDisk = fileBytes(dir.path() + "/tavlo-core-box.box");
    EXPECT_FALSE(onDisk.contains("hunter2"));
    EXPECT_FALSE(onDisk.contains("9731"));
    EXPECT_FALSE(onDisk.contains("558812"));
    EXPECT_TRUE(onDisk.contains("24-hour")) << "preferences are not secrets";

    // A new repository over the same files has to unseal the values again and return them as plain
    // text.
    StorageRepository again;
    ASSERT_TRUE(QCoro::waitFor(again.initCoreStorage()));
    EXPECT_EQ(again.getCoreData("lock-code"), "9731");
    EXPECT_EQ(again.getCoreData("device-key"), "558812");
    EXPECT_TRUE(again.getCoreData("playlists").contains("hunter2"));
    EXPECT_EQ(again.getCoreData("time-format"), "24-hour");
}

TEST_F(StorageTest, ValuesWrittenBeforeSealingStillRead)
{
    {
        // Writes plain values straight into the core box through BoxStore, bypassing the
        // repository and its sealing, as an older file with unsealed secrets would hold them.
        auto box = boxstore::BoxStore::instance().open("tavlo-core-box", dir.path().toStdString());
        ASSERT_TRUE(box) << box.error;
        box.box->put("lock-code", "1234");
        box.box->put("playlists", "[]");
        // Closed before the repository opens the core box itself.
        boxstore::BoxStore::instance().closeAll();
    }
    StorageRepository storage;
    ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
    EXPECT_EQ(storage.getCoreData("lock-code"), "1234");
    EXPECT_EQ(storage.getCoreData("playlists"), "[]");
}

TEST_F(StorageTest, PlainSecretsAreSealedOnTheirFirstRead)
{
    // Pairs of key and plain value, written unsealed and expected to be sealed after their first
    // read.
    const char* const plain[][2] = {
        {"lock-code", "1234"},
        {"device-key", "558812"},
        {"playlists", R"([{"id":1,"url":"http://h/get.php?username=u&password=hunter2"}])"},
    };
    {
        auto opened = boxstore::BoxStore::instance().open("tavlo-core-box", dir.path().toStdString());
        ASSERT_TRUE(opened) << opened.error;
        for (const auto& [key, value] : plain) opened.box->put(key, value);
        boxstore::BoxStore::instance().closeAll();
    }
    {
        StorageRepository storage;
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        // A second handle on the core box, opened through BoxStore, shows the raw stored text
        // instead of the repository's unsealed view.
        auto core = boxstore::BoxStore::instance().open("tavlo-core-box", dir.path().toStdString()).box;
        ASSERT_TRUE(core);
        for (const auto& [key, value] : plain) {
            // The first getCoreData returns the plain value and also replaces the stored text with
            // a sealed copy, which the raw read just after it checks.
            EXPECT_EQ(storage.getCoreData(key), value) << key;
            const std::optional<std::string> raw = core->get(key);
            ASSERT_TRUE(raw) << key;
            EXPECT_TRUE(platform::SecretStore::isSealed(*raw)) << key << " still stored as " << *raw;
            EXPECT_EQ(storage.getCoreData(key), value) << key << ": the sealed value reads as the plain one";
        }
        // The box is rewritten after the sealing (flush waits for the rewrite): no plain copy
        // is left in the file.
        EXPECT_TRUE(storage.flush());
        const QByteArray onDisk = fileBytes(dir.path() + "/tavlo-core-box.box");
        EXPECT_FALSE(onDisk.contains("hunter2"));
        EXPECT_FALSE(onDisk.contains("558812"));
    }
    boxstore::BoxStore::instance().closeAll();

    // The sealed values are what the file holds now.
    StorageRepository again;
    ASSERT_TRUE(QCoro::waitFor(again.initCoreStorage()));
    // After the restart the raw values are still sealed, so sealing on first read reached the file
    // and was not kept only in memory.
    auto core = boxstore::BoxStore::instance().open("tavlo-core-box", dir.path().toStdString()).box;
    for (const auto& [key, value] : plain) {
        EXPECT_TRUE(platform::SecretStore::isSealed(core->get(key).value_or(""))) << key;
        EXPECT_EQ(again.getCoreData(key), value) << key;
    }
}

// A write that fails on the box's writer thread reaches the caller of the save; the value
// stays readable, and a later save of the key writes it once the disk works again. The three values that
// matter most are synced (a failing sync fails their save); the others are not.
TEST_F(StorageTest, FailedWritesReachTheCallerAndTheValueIsKept)
{
    using boxstore::FileOp;
    // core picks saveCoreData on the core box or saveString on the playlist's data box. saved is
    // the ok the save must report under the fault: a failing write always fails the save, but a
    // failing sync fails only lock-code, playlists and device-key.
    struct Case {
        const char* name;
        bool core;  // the core box, else the playlist's data box
        const char* key;
        FileOp failing;
        bool saved;
    };
    const Case cases[] = {
        {"preference, disk full", true, "time-format", FileOp::Write, false},
        {"preference, failing sync: not synced", true, "subtitle-size", FileOp::Sync, true},
        {"lock code, failing sync", true, "lock-code", FileOp::Sync, false},
        {"playlist list, failing sync", true, "playlists", FileOp::Sync, false},
        {"device key, failing sync", true, "device-key", FileOp::Sync, false},
        {"lock code, disk full", true, "lock-code", FileOp::Write, false},
        {"playlist data, disk full", false, "locked-channels", FileOp::Write, false},
        {"playlist data, failing sync: not synced", false, "favorite-movies", FileOp::Sync, true},
    };
    {
        StorageRepository storage;
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        const SessionPtr session = QCoro::waitFor(storage.initDataStorage("1"));
        ASSERT_TRUE(session);
        for (const Case& c : cases) {
            const QString value = QStringLiteral("%1 value").arg(c.name);
            SaveResult result;
            {
                // The fault covers the save alone; the reads, flushes and repeat saves after this
                // scope are expected to succeed.
                BoxFaults faults({c.failing});
                result =
                    QCoro::waitFor(c.core ? storage.saveCoreData(c.key, value) : session->saveString(c.key, value));
            }
            EXPECT_EQ(result.ok, c.saved) << c.name;
            if (!c.saved) {
                EXPECT_TRUE(result.error.contains("injected")) << c.name << ": " << result.error.toStdString();
            }
            // Whether or not the save failed, the value reads back, because the put happens before
            // the writer thread touches the file.
            EXPECT_EQ(c.core ? storage.getCoreData(c.key) : session->getString(c.key), value) << c.name;
            // Only a failing write leaves the file without the value: flush reports false until a
            // new save of the key succeeds.
            if (c.failing == FileOp::Write) {
                // (A value whose sync failed is in the file: the flush rewrites the box and
                // syncs it.)
                EXPECT_FALSE(storage.flush()) << c.name << ": the box's file lacks the value";
                // The disk works again: the next save of the key writes it.
                EXPECT_TRUE(
                    QCoro::waitFor(c.core ? storage.saveCoreData(c.key, value) : session->saveString(c.key, value)))
                    << c.name;
            }
            // Each case ends with a successful flush, so the next case starts with nothing
            // pending.
            EXPECT_TRUE(storage.flush()) << c.name;
        }
    }
    boxstore::BoxStore::instance().closeAll();

    StorageRepository again;
    ASSERT_TRUE(QCoro::waitFor(again.initCoreStorage()));
    const SessionPtr reopened = QCoro::waitFor(again.initDataStorage("1"));
    ASSERT_TRUE(reopened);
    QHash<QString, QString> last;  // a key written twice keeps its later value
    // lock-code appears in two cases, so after reopening it must hold the later case's text, "lock
    // code, disk full value".
    for (const Case& c : cases) last[c.key] = QStringLiteral("%1 value").arg(c.name);
    for (const Case& c : cases)
        EXPECT_EQ(c.core ? again.getCoreData(c.key) : reopened->getString(c.key), last[c.key]) << c.name;
    resetGlobals();
}

// Before initCoreStorage there is no core box, so this save fails; the same save succeeds once the
// box is open.
TEST_F(StorageTest, SavesWithoutABoxFail)
{
    StorageRepository storage;
    EXPECT_FALSE(QCoro::waitFor(storage.saveCoreData("time-format", "24-hour")));
    ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
    EXPECT_TRUE(QCoro::waitFor(storage.saveCoreData("time-format", "24-hour")));
}

// A save puts the value and returns; the answer comes when the box's writer has written it.
// Here the writer is held in its write until the save has returned (or, should the save
// wait for the disk, until a helper thread gives up after two seconds).
TEST_F(StorageTest, ASaveReturnsBeforeTheDiskWriteAndAnswersAfterIt)
{
    StorageRepository storage;
    ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
    // release gates the fault hook: a Write on the writer thread blocks in released.wait() until
    // set_value runs.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook only delays the write: it returns an empty string, and the save is expected to
    // succeed in the end.
    boxstore::setFaultHook([released](boxstore::FileOp op) {
        if (op == boxstore::FileOp::Write) released.wait();
        return std::string();
    });
    std::atomic<bool> returned{false};
    // The helper releases the write as soon as the main thread marks the save returned, or after
    // about two seconds (200 × 10 ms) if saveCoreData blocks on the write, so the test cannot
    // hang.
    std::thread releaser([&] {
        for (int i = 0; i < 200 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        release.set_value();
    });
    auto saving = storage.saveCoreData("time-format", "24-hour");
    returned = true;
    // Had the save waited for the disk, the release would have come first and the task would
    // already be ready here.
    EXPECT_FALSE(saving.isReady()) << "the save waited for the disk";
    EXPECT_EQ(storage.getCoreData("time-format"), "24-hour") << "readable at once";
    releaser.join();
    const SaveResult saved = QCoro::waitFor(saving);
    // The hook is cleared once the save has finished, so later box operations run without it.
    boxstore::setFaultHook({});
    EXPECT_TRUE(saved) << saved.error.toStdString();
}
