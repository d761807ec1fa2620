/*
 * Checks the Xtream Codes account parsing and URL building of the playlist repository against
 * tables of URLs. The first test feeds each URL to parseXtreamUrl and checks whether it parses
 * and, when it does, the server, user and password it yields. The second checks that
 * buildPlayerApiUrl percent-escapes the credentials. The third runs checkIsXtreme to completion
 * with QCoro::waitFor and expects false for URLs that give no account.
 */
#include <QCoroTask>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "repositories/playlist_repository.h"

TEST(XtreamUrl, AccountFormsOfAPlaylistUrl)
{
    // One row holds the URL, whether parsing yields a value at all, and the expected fields; a URL
    // that parses but is of neither account form expects empty strings in all three.
    struct Case {
        const char* url;
        bool parses;
        const char* server;
        const char* user;
        const char* password;
    };
    // Per these rows, an empty value falls back to a differently cased name ("big"), while an
    // exact-case name's value wins over a differently cased earlier one ("second").
    const Case cases[] = {
        {"http://tv.example.com:8080/get.php?username=joe&password=s3cret&type=m3u_plus", true,
         "http://tv.example.com:8080", "joe", "s3cret"},
        {"https://tv.example.com/playlist/joe/s3cret/m3u_plus", true, "https://tv.example.com", "joe", "s3cret"},
        // Default ports are not named; other schemes keep theirs.
        {"http://tv.example.com:80/get.php?username=a&password=b", true, "http://tv.example.com", "a", "b"},
        {"https://TV.Example.com:443/get.php?password=b&username=a", true, "https://tv.example.com", "a", "b"},
        {"https://tv.example.com:80/get.php?username=a&password=b", true, "https://tv.example.com:80", "a", "b"},
        // Query values come decoded ("+" is a space); names match in any case; empty values
        // are skipped; the first value of a repeated name counts.
        {"http://h/get.php?username=j%26o&password=p+w%2Fx", true, "http://h", "j&o", "p w/x"},
        {"http://h/get.php?USERNAME=big&username=&password=1&password=2", true, "http://h", "big", "1"},
        {"http://h/get.php?Username=first&username=second&password=x", true, "http://h", "second", "x"},
        {"http://[::1]:8000/get.php?username=a&password=b", true, "http://[::1]:8000", "a", "b"},
        // Neither form: no account.
        {"http://h/get.php?username=joe", true, "", "", ""},
        {"http://h/list.m3u", true, "", "", ""},
        // A /playlist/ URL needs two pieces; path pieces come decoded.
        {"http://h/playlist/joe", false, "", "", ""},
        {"http://h/playlist/joe/", true, "http://h", "joe", ""},
        {"http://h:8080/playlist/j%40e/p%2Fw/m3u", true, "http://h:8080", "j@e", "p/w"},
        {"http://[bad/get.php?username=a&password=b", false, "", "", ""},
    };
    for (const Case& c : cases) {
        const auto account = parseXtreamUrl(QString::fromUtf8(c.url));
        // ASSERT ends the whole test at the first row whose parse result differs, so the field
        // checks below never read an empty optional.
        ASSERT_EQ(account.has_value(), c.parses) << c.url;
        if (!account) continue;
        EXPECT_EQ(account->server, c.server) << c.url;
        EXPECT_EQ(account->username, c.user) << c.url;
        EXPECT_EQ(account->password, c.password) << c.url;
    }
}

TEST(XtreamUrl, PlayerApiUrlEscapesTheCredentials)
{
    EXPECT_EQ(buildPlayerApiUrl("http://h:8080", "joe", "s3cret"),
              "http://h:8080/player_api.php?username=joe&password=s3cret");
    // Spaces, "&", "=" and "#" are escaped, so a password can neither add query items nor cut the
    // URL at a fragment.
    EXPECT_EQ(buildPlayerApiUrl("http://h", "j o", "a&action=x#y"),
              "http://h/player_api.php?username=j%20o&password=a%26action%3Dx%23y");
    // Empty inputs still give the path and both names, with nothing before the path.
    EXPECT_EQ(buildPlayerApiUrl("", "", ""), "/player_api.php?username=&password=");
}

TEST(XtreamUrl, AUrlThatIsNoAccountIsNotLoggedInto)
{
    // Every dependency is null, so only the rejection of URLs that give no account is exercised;
    // the empty UiContext gives the flow no screen to touch.
    PlaylistRepository repo(nullptr, nullptr, nullptr);
    for (const char* url : {"http://h/playlist/joe", "http://h/list.m3u", "http://[bad/get.php?username=a&password=b"})
        EXPECT_FALSE(QCoro::waitFor(repo.checkIsXtreme(UiContext{}, QString::fromUtf8(url)))) << url;
}
