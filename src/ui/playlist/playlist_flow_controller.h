#pragma once
// The screen side of the playlist flow. The playlist service loads, selects and reports
// (PlaylistFlowEvents); this controller turns its reports into what the user sees: the home
// screen once the start-up selection is done, the no-connection dialog (RELOAD starts the
// flow again, EXIT ends the program), the damaged-data dialog (CONTINUE goes on with an
// empty cache) and the notice for a value that could not be saved.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "repositories/ui_ports.h"

class AppNavigator;
class DialogService;
class PlaylistRepository;

class PlaylistFlowController : public QObject {
    Q_OBJECT

public:
    // `context` is what a new start of the flow hands the service; `exitApp` ends the
    // program. The service must outlive the controller.
    PlaylistFlowController(PlaylistRepository* repository, AppNavigator* navigator, DialogService* dialogs,
                           UiContext context, std::function<void()> exitApp, QObject* parent = nullptr);

private:
    void showHome();
    void showNoConnection();
    void showDamagedData();
    void showNotSaved();

    PlaylistRepository* repository_;
    QPointer<AppNavigator> navigator_;
    QPointer<DialogService> dialogs_;
    UiContext context_;
    std::function<void()> exitApp_;
};
