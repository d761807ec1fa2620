#pragma once
#include <QString>

// Loads the playback engine once at start-up and checks that it can create and start
// a player. Returns "" on success, otherwise what went wrong.
QString initPlayerEngine();
