#pragma once
#include <QString>

// Loads the playback engine once at start-up and checks that it can create and start
// a player. Returns "" on success, otherwise what went wrong.
//
// In two steps: prepareEngine() sets the number format the engine needs (process-wide,
// so on the UI thread before any player exists) and checks the engine's version;
// probeEngine() creates and starts a throw-away player, which takes tens of milliseconds
// and loads the engine's drivers, so it runs on a worker. initPlayerEngine() does both
// here.
QString prepareEngine();
QString probeEngine();
QString initPlayerEngine();
