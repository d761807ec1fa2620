#pragma once
// The program's composition of the screens: every feature's route builders registered
// with the app root, and the controllers that turn service events into routes and dialogs.
// It lives here, above src/ui and its feature folders, so the app root does not include
// the features that themselves include it.
class AppRoot;

void setUpScreens(AppRoot& root);
