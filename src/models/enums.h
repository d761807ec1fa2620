#pragma once
// Kinds and status values shared by the catalogue, the state containers and the player.
#include <QString>

// The kind of a content item. Storage keys and requests are chosen by position, so the
// order of the values is fixed.
enum class ContentsType : int {
    movie = 0,
    episode = 1,
    series = 2,
    channel = 3,
    program = 4,  // an archived programme of a live channel (catch-up)
    none = 5,
    m3u = 6,   // the whole of an M3U playlist (saved-data key only)
    file = 7,  // a local video file
};

enum class ContentProcessStatus : int {
    INIT,
    LOADING,
    LOADED,
    FAILED,
    SEARCH,
    SEARCHED,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
    CLEAR,
    CLEARED,
    SELECTED_CATEGORY,
    SELECTED_CONTENT,
    SELECT_PROGRAM,
    SELECTED_PROGRAM,
    UPDATE_PROGRAMS,
    UPDATED_PROGRAMS,
};

enum class EpisodesProcessStatus : int {
    INIT,
    LOADING,
    LOADED,
    FAILED,
    SEARCH,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
    SELECTED_SEASON,
    SELECTED_EPISODE,
};

enum class PlayerStatus : int { none, buffering, playing, error };

// Text forms: the enum's name, a dot and the value's name ("ContentsType.movie").
QString toText(ContentsType value);
QString toText(ContentProcessStatus value);
QString toText(EpisodesProcessStatus value);
QString toText(PlayerStatus value);

// The value with that position, or none when out of range.
ContentsType contentsTypeAt(int position);
