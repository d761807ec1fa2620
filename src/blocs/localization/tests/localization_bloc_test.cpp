/*
 * Drives LocalizationBloc against a real StorageRepository kept in a temporary folder. Each test
 * stores a language list, sets the global current code and selects a language. It then checks the
 * emitted states, the saved code and the installed words. A last test checks the start states of
 * the theme, playlist and user blocs, the user bloc's two-step expiry update and some font
 * constants.
 */
#include "blocs/localization/localization_bloc.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "box_store/box_store.h"
#include "core/app_fonts.h"
#include "core/globals.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"

namespace {

// Three languages: "tr" and "TR" differ only in case, and "tr" also carries a word whose value is
// a number rather than text.
const char* kLanguages = R"([{"code":"en","name":"English","words":{"live_tv":"Live TV"}},)"
                         R"({"code":"tr","name":"Türkçe","words":{"live_tv":"Canlı TV","n":5}},)"
                         R"({"code":"TR","name":"Upper","words":{"live_tv":"UPPER"}}])";

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Globals and the word table are reset, and localDataPath is pointed at this fixture's
        // folder before the core storage opens. Each test therefore starts with an empty store of
        // its own.
        resetGlobals();
        LanguageStrings::clear();
        localDataPath = dir.path();
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
    }
    void TearDown() override
    {
        LanguageStrings::clear();
        // Closes every open box store before the fixture and its temporary folder are destroyed.
        boxstore::BoxStore::instance().closeAll();
    }
    void selectAndSettle(LocalizationBloc& bloc, const QString& code)
    {
        bloc.selectLanguage(code);
        // A handler that already ran to its end went idle before this spy existed. So the wait is
        // made only while one still runs, and otherwise it would sit out the full two seconds.
        if (bloc.runningHandlers() > 0) QSignalSpy(&bloc, &BlocBase::handlersIdle).wait(2000);
    }

    QTemporaryDir dir;
    StorageRepository storage;
};

}  // namespace

// From "en" to "tr" gives two state changes and the code saved under "language-code". The "tr"
// words are installed while the "TR" entry is passed over.
TEST_F(LocalizationTest, SelectingALanguageInstallsItsWordsAndRemembersIt)
{
    storage.saveCoreData("languages", kLanguages);
    languageCode = "en";
    LocalizationBloc bloc(&storage);
    QSignalSpy changed(&bloc, &BlocBase::stateChanged);
    selectAndSettle(bloc, "tr");
    EXPECT_EQ(bloc.state().status, LocalizationProcessStatus::SELECTED);
    EXPECT_EQ(bloc.state().selectedCode, "tr");
    EXPECT_EQ(changed.count(), 2) << "SELECT, then SELECTED";
    EXPECT_EQ(languageCode, "tr");
    EXPECT_EQ(storage.getCoreData("language-code"), "tr");
    EXPECT_EQ(UtilRepository::getText("live_tv", "Live"), "Canlı TV") << "codes match exactly, case kept";
    EXPECT_EQ(UtilRepository::getText("n", "N"), "N") << "a word that is not text is left out";
}

// Selecting the code that is already current returns at once: no state change, and the status
// stays INIT.
TEST_F(LocalizationTest, TheActiveLanguageEmitsNothing)
{
    storage.saveCoreData("languages", kLanguages);
    languageCode = "tr";
    LocalizationBloc bloc(&storage);
    QSignalSpy changed(&bloc, &BlocBase::stateChanged);
    selectAndSettle(bloc, "tr");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(bloc.state().status, LocalizationProcessStatus::INIT);
}

// Each block builds a fresh bloc over the same storage. The global code and word table set here
// are never changed by the first two blocks, so each block starts from "en" and "Live TV".
TEST_F(LocalizationTest, MissingLanguagesStopPartWay)
{
    languageCode = "en";
    LanguageStrings::replace({{"live_tv", "Live TV"}});
    {
        // Nothing stored: stops before anything is written.
        LocalizationBloc bloc(&storage);
        selectAndSettle(bloc, "tr");
        EXPECT_EQ(bloc.state().status, LocalizationProcessStatus::SELECT);
        EXPECT_EQ(languageCode, "en");
        EXPECT_EQ(storage.getCoreData("language-code"), "");
    }
    {
        // Damaged list: the same.
        storage.saveCoreData("languages", "[{\"code\":");
        LocalizationBloc bloc(&storage);
        selectAndSettle(bloc, "tr");
        EXPECT_EQ(bloc.state().status, LocalizationProcessStatus::SELECT);
        EXPECT_EQ(languageCode, "en");
    }
    {
        // A code the list lacks: stored and current, but the texts stay.
        storage.saveCoreData("languages", kLanguages);
        LocalizationBloc bloc(&storage);
        selectAndSettle(bloc, "de");
        EXPECT_EQ(bloc.state().status, LocalizationProcessStatus::SELECT);
        EXPECT_EQ(languageCode, "de");
        EXPECT_EQ(storage.getCoreData("language-code"), "de");
        EXPECT_EQ(UtilRepository::getText("live_tv", "Live"), "Live TV");
    }
}

// Needs no fixture. The user bloc shows its first state, EXPIRE_UPDATE with the old empty expiry,
// as soon as the request is made. It shows the new date only after its handler's wait ends.
TEST(AppState, ThemeUserAndFonts)
{
    ThemeBloc theme;
    EXPECT_EQ(theme.state().toString(), "state is {ThemeProcessStatus.INIT} |||| {background.png}");
    EXPECT_EQ(theme.state().backgroundPath(), "assets/images/background.png");

    PlayListState playlists;
    EXPECT_EQ(playlists.toString(), "state is {PlayListProcessStatus.INIT} |||| {null}");
    playlists.status = PlayListProcessStatus::SELECTED;
    playlists.selectedPlaylistId = "12";
    EXPECT_EQ(playlists.toString(), "state is {PlayListProcessStatus.SELECTED} |||| {12}");

    UserBloc user;
    QSignalSpy changed(&user, &BlocBase::stateChanged);
    user.updateExpired("1767225600");
    EXPECT_EQ(user.state().status, UserProcessStatus::EXPIRE_UPDATE);
    EXPECT_EQ(user.state().expireAt, "");
    ASSERT_TRUE(QSignalSpy(&user, &BlocBase::handlersIdle).wait(2000));
    EXPECT_EQ(user.state().status, UserProcessStatus::EXPIRE_UPDATED);
    EXPECT_EQ(user.state().expireAt, "1767225600");
    EXPECT_EQ(changed.count(), 2);

    static_assert(AppFonts::textDarkTheme.size() == 11);
    static_assert(AppFonts::headlineLarge.size == 32 && AppFonts::headlineLarge.weight == 700);
    static_assert(AppFonts::bodySmall.letterSpacing == -0.4 && AppFonts::displayLarge.weight == 200);
}

int main(int argc, char** argv)
{
    // The application object supplies the event loop that the signal spies and the handlers' waits
    // run on.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
