/*
 * Checks, case by case, every stream and catch-up address a PlaylistSession builds, for an
 * Xtream-style account (server, user, password) and for an M3U account. Each case builds a new
 * session from an id, a null box and the account alone. It asks for one address through streamUrl
 * or catchupUrl and compares the result with the expected text, either whole or by its ending.
 * Catch-up cases pass a fixed current time of 1709680000, so the expected addresses never depend
 * on the clock.
 */
#include "repositories/playlist_session.h"

#include <gtest/gtest.h>

#include "models/m3u_extras.h"
#include "models/program_model.h"

namespace {

// Builds an account with only the server, user and password set, leaving isM3u as a
// default-constructed account has it, unlike m3uAccount below.
PlaylistAccount xtreamAccount(const char* server, const char* user, const char* password)
{
    PlaylistAccount account;
    account.serverUrl = QString::fromUtf8(server);
    account.username = QString::fromUtf8(user);
    account.password = QString::fromUtf8(password);
    return account;
}

// An M3U account has isM3u set and a list address but no server or credentials, so each address in
// its cases must come from the item's own address or from its catch-up rule.
PlaylistAccount m3uAccount()
{
    PlaylistAccount account;
    account.isM3u = true;
    account.m3uUrl = QStringLiteral("http://m3u.example/list.m3u");
    return account;
}

}  // namespace

// Every address a player asks for, from a session alone: two sessions of different kinds
// live side by side, and nothing outside them is read. 1709674200 is 2024-03-05 21:30 UTC;
// the test runs at UTC+05:30, so the timeshift start shows 03-00 of the next day.
TEST(SessionAddresses, EveryKindOfStreamForBothKindsOfPlaylist)
{
    // Chooses which session call a case makes: live, movie and episode go to streamUrl with the
    // matching StreamKind, and catchup goes to catchupUrl with a program built from start and
    // stop.
    enum class Ask { live, movie, episode, catchup };
    struct Case {
        const char* name;
        PlaylistAccount account;
        Ask ask;
        const char* id;
        const char* extension;
        const char* m3uUrl;  // the item's own address
        // The channel's catch-up attributes as an M3U list gives them; {} means no rule, and the
        // Xtream cases leave it empty yet still get a timeshift address built from the account.
        tavlo::M3UCatchup catchup;
        // start and stop are Unix seconds as text, as ProgramModel holds them; a stop that is not
        // a number makes the expected address empty.
        const char* start;
        const char* stop;
        const char* expected;  // a leading "…" compares the end only
    };
    const PlaylistAccount joe = xtreamAccount("http://tv.example:8080", "joe", "secret");
    // The M3U item's own address: the live case expects it back unchanged, and the catch-up cases
    // use it as the base their rule extends.
    const char* own = "http://m3u.example/ch/7.ts";
    // Timeshift duration is (stop - start) / 60 rounded down: 3600 s gives 60, 90 s gives 1, 59 s
    // gives 0. The shift rule appends utc=start and lutc=the current time passed in, while the
    // template fills {utc} with start and {duration} with 3600 seconds. Reserved characters in the
    // user and password are percent-encoded inside their path piece, for example '/' as %2F, '@'
    // as %40 and a space as %20.
    const Case cases[] = {
        {"xtream live ends in .ts",
         joe,
         Ask::live,
         "123",
         "mkv",
         "",
         {},
         "",
         "",
         "http://tv.example:8080/live/joe/secret/123.ts"},
        {"xtream movie",
         joe,
         Ask::movie,
         "55",
         "mkv",
         "",
         {},
         "",
         "",
         "http://tv.example:8080/movie/joe/secret/55.mkv"},
        {"xtream episode",
         joe,
         Ask::episode,
         "9001",
         "mp4",
         "",
         {},
         "",
         "",
         "http://tv.example:8080/series/joe/secret/9001.mp4"},
        {"xtream values stay in their path piece",
         xtreamAccount("http://tv.example:8080", "j o%e", "a/b&c?d#e"),
         Ask::movie,
         "55",
         "mkv",
         "",
         {},
         "",
         "",
         "http://tv.example:8080/movie/j%20o%25e/a%2Fb%26c%3Fd%23e/55.mkv"},
        {"xtream live without extension",
         xtreamAccount("http://tv.example:8080", "joe", "p@ss:w"),
         Ask::live,
         "7",
         "",
         "",
         {},
         "",
         "",
         "http://tv.example:8080/live/joe/p%40ss%3Aw/7.ts"},
        {"xtream timeshift",
         xtreamAccount("http://tv.example", "joe", "p&w=1"),
         Ask::catchup,
         "42",
         "",
         "",
         {},
         "1709674200",
         "1709677800",
         "http://tv.example/streaming/"
         "timeshift.php?username=joe&password=p%26w%3D1&stream=42&start=2024-03-06:03-00&duration=60"},
        {"xtream timeshift counts whole minutes",
         joe,
         Ask::catchup,
         "42",
         "",
         "",
         {},
         "1709674200",
         "1709674290",
         "…&start=2024-03-06:03-00&duration=1"},
        {"xtream timeshift under a minute",
         joe,
         Ask::catchup,
         "42",
         "",
         "",
         {},
         "1709674200",
         "1709674259",
         "…&start=2024-03-06:03-00&duration=0"},
        {"xtream timeshift without numeric times", joe, Ask::catchup, "42", "", "", {}, "1709674200", "later", ""},
        {"m3u live plays its own address", m3uAccount(), Ask::live, "7", "mkv", own, {}, "", "", own},
        {"m3u movie",
         m3uAccount(),
         Ask::movie,
         "55",
         "mkv",
         "http://m3u.example/films/55.mkv",
         {},
         "",
         "",
         "http://m3u.example/films/55.mkv"},
        {"m3u episode",
         m3uAccount(),
         Ask::episode,
         "9001",
         "mp4",
         "http://m3u.example/s/1/2.mp4",
         {},
         "",
         "",
         "http://m3u.example/s/1/2.mp4"},
        {"m3u catch-up by the channel's rule",
         m3uAccount(),
         Ask::catchup,
         "7",
         "",
         own,
         {"shift", "", 0},
         "1709674200",
         "1709677800",
         "http://m3u.example/ch/7.ts?utc=1709674200&lutc=1709680000"},
        {"m3u catch-up by a template",
         m3uAccount(),
         Ask::catchup,
         "7",
         "",
         own,
         {"default", "http://arch.example/7/{utc}-{duration}.ts", 0},
         "1709674200",
         "1709677800",
         "http://arch.example/7/1709674200-3600.ts"},
        {"m3u channel without a rule", m3uAccount(), Ask::catchup, "7", "", own, {}, "1709674200", "1709677800", ""},
    };
    for (const Case& c : cases) {
        // A new session for each case, with a null box: building an address must need only the
        // account, because this session can neither read nor store anything.
        const PlaylistSession session(QStringLiteral("1"), nullptr, c.account);
        QString url;
        switch (c.ask) {
            case Ask::live:
                url = session.streamUrl(StreamKind::live, c.id, c.extension, c.m3uUrl);
                break;
            case Ask::movie:
                url = session.streamUrl(StreamKind::movie, c.id, c.extension, c.m3uUrl);
                break;
            case Ask::episode:
                url = session.streamUrl(StreamKind::episode, c.id, c.extension, c.m3uUrl);
                break;
            case Ask::catchup: {
                // Only the two timestamps are set; every other program field stays at its default.
                ProgramModel program;
                program.startTimestamp = c.start;
                program.stopTimestamp = c.stop;
                // &c.catchup is never null here; the M3U case without a rule passes an empty one
                // and expects an empty address.
                url = session.catchupUrl(c.id, program, c.m3uUrl, &c.catchup, 1709680000);
                break;
            }
        }
        const QString expected = QString::fromUtf8(c.expected);
        // Expected text that starts with the ellipsis is matched as a suffix once mid(1) drops
        // that one character; any other case must match exactly, so an empty expected text
        // requires an empty address.
        if (expected.startsWith(QStringLiteral("…")))
            EXPECT_TRUE(url.endsWith(expected.mid(1))) << c.name << ": " << url.toStdString();
        else
            EXPECT_EQ(url, expected) << c.name;
    }
}
