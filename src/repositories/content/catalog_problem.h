#pragma once
// What went wrong with a playlist's catalogue, for the screens that say so.
#include <QString>

// Why a catalogue load ended with nothing to show (or with only its saved copies). None:
// the provider answered; an empty catalogue is then truly empty (or the account expired).
enum class CatalogProblem {
    None,
    Unreachable,   // no answer from the provider (connection failed, timed out)
    LoginRefused,  // the Xtream Codes server refused the user name or password
    NotAPlaylist,  // the address answered, but with no playlist (an HTML page, an error)
};

// The text a screen shows instead of its lists for a problem; "" for None (the screens then
// show their no-content text).
QString catalogProblemText(CatalogProblem problem);
// The notice shown when the provider could not be reached and the saved catalogue is shown.
QString savedCatalogueNoticeText();
// What a screen's no-content view says: the problem's text, or for None that the playlist
// has no content or has expired.
QString noContentTextFor(CatalogProblem problem);
