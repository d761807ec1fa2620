/*
 * Builds the interface-text payload the backend sends to devices from two fixed tables kept in
 * function-local statics. One table holds a key with its English and German text, and a shorter
 * list holds French key/text pairs. writeLanguages streams both through a JsonWriter as one array
 * of three language objects, each with a code, a display name and a "words" object that maps key
 * to text. languageKeyCount reports the size of the main table. The tables are built on first use
 * and never change afterwards, so the two functions can be called in any order and any number of
 * times.
 */
#include "languages.h"

#include <utility>
#include <vector>

#include "json.h"

namespace provsim {

namespace {

// One row of the main table. All three pointers refer to string literals, so a row owns nothing
// and stays valid for the life of the program.
struct Entry {
    // The text key the player looks up; it becomes the member name in both the English and the
    // German "words" object.
    const char* key;
    // English text for the key; this is also the text the player falls back to when the French
    // list lacks the key.
    const char* en;
    // German text for the same key; every row carries one, so the German map is as complete as the
    // English one.
    const char* de;
};

// Interface texts delivered to devices: English and German for every key the
// player asks for, French for a subset (missing keys fall back to English in
// the player).
const std::vector<Entry>& table()
{
    // Function-local static: built on the first call (C++ makes this initialization thread-safe)
    // and reused afterwards. Row order here is the member order of the English and German "words"
    // objects.
    static const std::vector<Entry> t = {
        {"_12_hour_format", "12 hour format", "12-Stunden-Format"},
        {"_24_hour_format", "24 hour format", "24-Stunden-Format"},
        {"a-z", "A-Z", "A-Z"},
        {"account", "Account", "Konto"},
        {"add_m3u_url", "Add M3U Url", "M3U-URL hinzufügen"},
        {"add_playlist", "Add Playlist", "Playlist hinzufügen"},
        {"add_to_favorite", "Add to Favorite", "Zu Favoriten hinzufügen"},
        {"audio_track", "Audio Track", "Tonspur"},
        {"auto", "Auto", "Automatisch"},
        {"auto_update_2day", "Auto-Update Live, Movie & Series after 2 days",
         "Live, Filme & Serien alle 2 Tage aktualisieren"},
        {"auto_update_everyday", "Auto-Update Live, Movie & Series everyday",
         "Live, Filme & Serien täglich aktualisieren"},
        {"auto_update_everytime", "Auto-Update Live, Movie & Series everytime",
         "Live, Filme & Serien bei jedem Start aktualisieren"},
        {"automatic", "Automatic", "Automatisch"},
        {"back", "Back", "Zurück"},
        {"cancel", "Cancel", "Abbrechen"},
        {"cast", "Cast:", "Besetzung:"},
        {"catch_up", "Catch Up", "Mediathek"},
        {"change_language", "Change Language", "Sprache ändern"},
        {"change_layout", "Change Layout", "Layout ändern"},
        {"change_playlist", "Change Playlist", "Playlist wechseln"},
        {"channels", "Channels", "Sender"},
        {"clear_channel_header", "Select channel names that you want to clear.",
         "Wählen Sie die Sender, deren Verlauf gelöscht werden soll."},
        {"clear_movie_header", "Select movie names that you want to clear.",
         "Wählen Sie die Filme, deren Verlauf gelöscht werden soll."},
        {"clear_series_header", "Select series names that you want to clear.",
         "Wählen Sie die Serien, deren Verlauf gelöscht werden soll."},
        {"confirm_password", "Confirm Password", "Passwort bestätigen"},
        {"connect", "Connect", "Verbinden"},
        {"connected", "Connected", "Verbunden"},
        {"continue_watching", "Resume to Watch", "Weiterschauen"},
        {"current_expired", "Current playlist expires:", "Aktuelle Playlist läuft ab:"},
        {"current_password_does_not_match", "Current password does not match",
         "Das aktuelle Passwort stimmt nicht überein"},
        {"current_password_is_required", "Please enter your current password",
         "Bitte geben Sie Ihr aktuelles Passwort ein"},
        {"date_added", "Date Added", "Hinzugefügt am"},
        {"default", "Default", "Standard"},
        {"delelte_playlist", "Delete Playlist", "Playlist löschen"},
        {"delete", "Delete", "Löschen"},
        {"device_key", "Device Key", "Geräteschlüssel"},
        {"edit", "Edit", "Bearbeiten"},
        {"enable_subtitles", "Enable Subtitle", "Untertitel aktivieren"},
        {"enter_m3u", "Enter M3U", "M3U eingeben"},
        {"exit", "Exit", "Beenden"},
        {"exit_description", "Click Yes to exit the app. Click No to cancel.",
         "Klicken Sie auf Ja, um die App zu beenden. Klicken Sie auf Nein, um abzubrechen."},
        {"favorite", "Favorite", "Favorit"},
        {"favorites", "Favorites", "Favoriten"},
        {"file", "File", "Datei"},
        {"find_movie", "Find Movie", "Film finden"},
        {"grid_layout", "Grid Layout", "Rasteransicht"},
        {"home", "Home", "Start"},
        {"list_layout", "List Layout", "Listenansicht"},
        {"live_sort", "Live Channel Sort", "Sendersortierung"},
        {"live_stream_format", "Live Stream Format", "Live-Stream-Format"},
        {"live_tv", "Live TV", "Live-TV"},
        {"mac_address", "Mac Address", "MAC-Adresse"},
        {"movies", "Movies", "Filme"},
        {"net_pass", "New Password", "Neues Passwort"},
        {"new_password_is_required", "Please enter a new password", "Bitte geben Sie ein neues Passwort ein"},
        {"no", "NO", "NEIN"},
        {"no_api_response", "We are currently in the process of updating our server\nand will be back online shortly.",
         "Wir aktualisieren gerade unseren Server\nund sind in Kürze wieder erreichbar."},
        {"no_audio", "No audio tracks or not loading yet", "Keine Tonspuren oder noch nicht geladen"},
        {"no_subtitle", "No subtitle or not loading yet", "Keine Untertitel oder noch nicht geladen"},
        {"off", "Off", "Aus"},
        {"ok", "OK", "OK"},
        {"order_by_added", "Order by added", "Nach Hinzufügedatum"},
        {"order_by_number", "Order by number", "Nach Nummer"},
        {"order_by_rating", "Order by rating", "Nach Bewertung"},
        {"parent_account_password_changed", "Your parent account password changed successfully",
         "Ihr Jugendschutz-Passwort wurde erfolgreich geändert"},
        {"parent_control", "Parent Control", "Jugendschutz"},
        {"password", "Password", "Passwort"},
        {"password_confirm_is_required", "\"PIN code is required", "\"PIN-Code ist erforderlich"},
        {"password_not_match", "Password does not match", "Passwörter stimmen nicht überein"},
        {"picture_position", "Picture Position", "Bildposition"},
        {"picture_settings", "Picture-in-Picture Setting", "Bild-in-Bild-Einstellungen"},
        {"picture_size", "Picture Size", "Bildgröße"},
        {"pip_settings", "Picture Settings", "Bildeinstellungen"},
        {"playback_description", "Click YES to exit the play. Click NO to cancel",
         "Klicken Sie auf JA, um die Wiedergabe zu beenden. Klicken Sie auf NEIN, um abzubrechen"},
        {"playlist_expire_date", "Playlist Expiry Date", "Ablaufdatum der Playlist"},
        {"playlist_name", "Playlist Name", "Playlist-Name"},
        {"playlsit_description", "Tavlo is a general media player and it doesn't include any content.",
         "Tavlo ist ein allgemeiner Mediaplayer und enthält keine Inhalte."},
        {"playlsit_title", "Tavlo doesn't sell playlists or subscriptions",
         "Tavlo verkauft keine Playlists oder Abonnements"},
        {"pref_title_misc", "ALL", "ALLE"},
        {"recently_viewed", "Recently Viewed", "Zuletzt gesehen"},
        {"reload", "Reload", "Neu laden"},
        {"reload_portal", "Reload", "Neu laden"},
        {"remove_favorites", "Remove from Favorite", "Aus Favoriten entfernen"},
        {"resume", "Resume", "Fortsetzen"},
        {"resume_plyaback_from_ast_position", "Resume playback from last position?",
         "Wiedergabe an der letzten Position fortsetzen?"},
        {"resume_to_watch", "Resume to Watch", "Weiterschauen"},
        {"scan_code", "Scan QR to add playlist.", "QR-Code scannen, um eine Playlist hinzuzufügen."},
        {"search", "Search", "Suche"},
        {"season", "Season", "Staffel"},
        {"select_all", "Select All", "Alle auswählen"},
        {"select_categories_you_want_to_hide", "Select Categories you want to hide",
         "Kategorien zum Ausblenden wählen"},
        {"series", "Series", "Serien"},
        {"settings", "Settings", "Einstellungen"},
        {"sort_a_z", "Order by A-Z", "Sortieren A-Z"},
        {"sort_z_a", "Order by Z-A", "Sortieren Z-A"},
        {"stop_playback", "Stop Playback?", "Wiedergabe beenden?"},
        {"str_edit_playlist", "Edit Playlist", "Playlist bearbeiten"},
        {"str_update_playlist", "Update Playlist", "Playlist aktualisieren"},
        {"subtitel_background", "Subtitle Background", "Untertitel-Hintergrund"},
        {"subtitel_color", "Subtitle Color", "Untertitelfarbe"},
        {"subtitel_size", "Subtitle Size", "Untertitelgröße"},
        {"subtitle", "Subtitle", "Untertitel"},
        {"subtitle_settings", "Subtitle Settings", "Untertitel-Einstellungen"},
        {"time_format", "Time Format", "Zeitformat"},
        {"trailer", "Trailer", "Trailer"},
        {"unselect_all", "Unselect All", "Auswahl aufheben"},
        {"url_post", "URL + Port", "URL + Port"},
        {"user_name", "Username", "Benutzername"},
        {"version", "version", "Version"},
        {"watch_now", "Watch Now", "Jetzt ansehen"},
        {"watch_season", "Watch Season", "Staffel ansehen"},
        {"xtream_code_api", "XTREAM-CODES-API", "XTREAM-CODES-API"},
        {"yes", "YES", "JA"},
        {"z-a", "Z-A", "Z-A"},
    };
    // Returns a reference to the static, so callers never copy the table.
    return t;
}

// French subset as key/text pairs. Each key here also appears in table(); keys missing here are
// left to the player's English fallback.
const std::vector<std::pair<const char*, const char*>>& french()
{
    // Order here is the member order of the French "words" object. The list holds 19 pairs, far
    // fewer than the main table.
    static const std::vector<std::pair<const char*, const char*>> f = {
        {"live_tv", "TV en direct"},
        {"movies", "Films"},
        {"series", "Séries"},
        {"settings", "Paramètres"},
        {"search", "Rechercher"},
        {"favorites", "Favoris"},
        {"home", "Accueil"},
        {"exit", "Quitter"},
        {"cancel", "Annuler"},
        {"ok", "OK"},
        {"yes", "OUI"},
        {"no", "NON"},
        {"season", "Saison"},
        {"catch_up", "Replay"},
        {"channels", "Chaînes"},
        {"recently_viewed", "Vus récemment"},
        {"continue_watching", "Reprendre"},
        {"change_language", "Changer de langue"},
        {"parent_control", "Contrôle parental"},
    };
    // Same lifetime as table(): built once, then shared by reference.
    return f;
}

}  // namespace

// Counts only the main table, which is the number of keys the English and German maps carry.
// French has fewer.
size_t languageKeyCount()
{
    // Equals the member count of each of the first two "words" objects written by writeLanguages.
    return table().size();
}

// Output shape: [{"code":"en","name":"English","words":{"_12_hour_format":"12 hour
// format",...}},{"code":"de",...},{"code":"fr",...}]. The writer must be at a spot where a value
// is allowed, for example right after key("languages").
void writeLanguages(JsonWriter& w)
{
    // Opened here and closed at the end of the function, so the caller only supplies the position
    // for one value.
    w.beginArray();
    // key("words") followed by beginObject makes the word map the value of that member. Code and
    // name come first in every language object.
    w.beginObject().member("code", "en").member("name", "English").key("words").beginObject();
    // One member per row, in table order. Nothing here checks for duplicate keys, so a repeated
    // key would be written twice.
    for (const auto& e : table()) w.member(e.key, e.en);
    // The first endObject closes "words" and the second closes the language object. Dropping
    // either would leave the next language nested one level too deep.
    w.endObject().endObject();
    // German repeats the English layout, with the same keys in the same order.
    w.beginObject().member("code", "de").member("name", "Deutsch").key("words").beginObject();
    // Reads the second text column of the same rows, so this map has exactly languageKeyCount()
    // members.
    for (const auto& e : table()) w.member(e.key, e.de);
    w.endObject().endObject();
    w.beginObject().member("code", "fr").member("name", "Français").key("words").beginObject();
    // Structured bindings unpack each pair. Only the French pairs are written, so this map is
    // shorter than the other two.
    for (const auto& [k, v] : french()) w.member(k, v);
    // Closes the French word map and its language object, the same pairing as for English and
    // German.
    w.endObject().endObject();
    // Closes the array, which returns the writer to the nesting depth it had on entry.
    w.endArray();
}

}  // namespace provsim
