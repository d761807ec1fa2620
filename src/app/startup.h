#pragma once
// The program's start-up, step by step, up to showing the first screen.
#include <QCoroTask>
#include <QString>

#include <memory>

class AppRoot;
class QQmlApplicationEngine;
namespace platform { class WindowControl; }

// Where the configuration is read from: the file named by TAVLO_ENV_FILE, else the
// copy bundled into the program.
QString configurationPath();

// Reads the configuration into the runtime state and the deployment settings.
// Returns "" or the reason it could not be read.
QString loadConfiguration(const QString& path);

// Runs every start-up step in order: the last ones build the app root (kept in `root`),
// hand it to the view and show the splash screen. Returns "" once the first screen is
// up, or the reason start-up ended (the window is then never shown).
QCoro::Task<QString> startApp(QQmlApplicationEngine& engine, platform::WindowControl& window,
                              std::unique_ptr<AppRoot>& root);
