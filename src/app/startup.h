#pragma once
// The program's start-up, step by step, up to showing the first screen.
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AppRoot;
class QQmlApplicationEngine;
namespace platform {
class WindowControl;
}

// Where the configuration is read from: the file named by TAVLO_ENV_FILE, else the
// copy bundled into the program.
QString configurationPath();

// Reads the configuration into the runtime state and the deployment settings.
// Returns "" or the reason it could not be read.
QString loadConfiguration(const QString& path);

// Runs every start-up step in order: the last ones build the app root (kept in `root`),
// hand it to the view and show the splash screen. `beforeWindow` runs just before the
// view (and its window) is made. Returns "" once the first screen is up, or the reason
// start-up ended (the window is then never shown).
QCoro::Task<QString> startApp(QQmlApplicationEngine& engine, platform::WindowControl& window,
                              std::unique_ptr<AppRoot>& root, std::function<void()> beforeWindow = {});

// Ends the program, wherever it is: leaves the event loop without asking the window
// (QGuiApplication::quit would ask it, and the home screen answers a close request
// with its exit question).
void quitApp(int code = 0);

struct ShutdownResult {
    QString boxErrors;         // "" when every box was brought up to date and closed
    bool enginesEnded = true;  // every engine core ended within the wait
};

// Takes the program apart in order once the event loop has returned, while the
// application object still exists: the view (its video items let go of the engines, the
// picture pipeline stops), the app root (screens dispose their players), the services
// (the most recently built first), then every box is flushed and closed, and engine cores
// still ending on their workers are waited for up to `engineWait`.
ShutdownResult shutDownApp(std::unique_ptr<QQmlApplicationEngine>& view, std::unique_ptr<AppRoot>& root,
                           std::chrono::milliseconds engineWait);
