#pragma once
// Builders of the playlist routes: "playlist" (the playlist screen) and "playlistEdit"
// (the edit screen; argument playlistId, absent to add).
#include <QVariantMap>

class AppRoot;
class ScreenViewModel;

ScreenViewModel* buildPlaylistScreen(AppRoot& root, const QVariantMap& args);
ScreenViewModel* buildPlaylistEditScreen(AppRoot& root, const QVariantMap& args);
