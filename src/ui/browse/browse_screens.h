#pragma once
// Builders of the browsing routes: "contents" (the browser frame; arguments contentType
// "channel", "movie" or "series" and isFromSearch), "catchup" (channelId) and
// "catchupPlayer" (channelId, the programme selected in the content state).
#include <QVariantMap>

class AppRoot;
class ScreenViewModel;

ScreenViewModel* buildContentsScreen(AppRoot& root, const QVariantMap& args);
ScreenViewModel* buildCatchUpScreen(AppRoot& root, const QVariantMap& args);
ScreenViewModel* buildCatchUpPlayerScreen(AppRoot& root, const QVariantMap& args);
// The TV guide ("guide": categoryId, channelId, search, adultCategory).
ScreenViewModel* buildGuideScreen(AppRoot& root, const QVariantMap& args);
