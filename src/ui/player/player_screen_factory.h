#pragma once
// Builds the "player" route from its arguments: contentType "file" with "path", or
// "movie" / "episod" with the "id" of a record of the content or episode state.
#include <QVariantMap>

class AppRoot;
class ScreenViewModel;

ScreenViewModel* buildPlayerScreen(AppRoot& root, const QVariantMap& args);
