#pragma once
// Builder of the route "settings" (the settings screen).
#include <QVariantMap>

class AppRoot;
class ScreenViewModel;

ScreenViewModel* buildSettingScreen(AppRoot& root, const QVariantMap& args);
