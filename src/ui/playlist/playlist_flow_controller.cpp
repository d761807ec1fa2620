/*
 * Turns the playlist repository's flow events into navigation and dialogs. The constructor
 * connects the four events once. After that, each event either replaces the stack with home, opens
 * a dialog, or shows a toast. The no-connection and damaged-data cases share one dialog shape and
 * differ only in text, labels and the reload action. The navigator and dialogs are QPointers that
 * may become null, while the repository is a raw pointer.
 */
#include "ui/playlist/playlist_flow_controller.h"

#include "repositories/playlist_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"

namespace {

const QString kConnectionImage = QStringLiteral("assets/images/image_connection.png");

// Button labels are looked up as translated text with an English fallback, then uppercased.
QString upperText(const char* key, const char* fallback)
{
    return UtilRepository::getText(QString::fromLatin1(key), QString::fromLatin1(fallback)).toUpper();
}

}  // namespace

PlaylistFlowController::PlaylistFlowController(PlaylistRepository* repository, AppNavigator* navigator,
                                               DialogService* dialogs, UiContext context, std::function<void()> exitApp,
                                               QObject* parent)
    : QObject(parent),
      repository_(repository),
      navigator_(navigator),
      dialogs_(dialogs),
      context_(context),
      exitApp_(std::move(exitApp))
{
    // With no repository, no event is connected and the controller never reacts.
    if (!repository_) return;
    PlaylistFlowEvents* events = repository_->events();
    connect(events, &PlaylistFlowEvents::readyForHome, this, &PlaylistFlowController::showHome);
    connect(events, &PlaylistFlowEvents::backendUnreachable, this, &PlaylistFlowController::showNoConnection);
    connect(events, &PlaylistFlowEvents::dataBoxDamaged, this, &PlaylistFlowController::showDamagedData);
    connect(events, &PlaylistFlowEvents::notSaved, this, &PlaylistFlowController::showNotSaved);
}

void PlaylistFlowController::showHome()
{
    if (navigator_) navigator_->replaceAllWithHome();
}

void PlaylistFlowController::showNoConnection()
{
    if (!dialogs_) return;
    NoConnectionDialog dialog;
    dialog.message = UtilRepository::getText(
        QStringLiteral("no_api_response"),
        QStringLiteral("We are currently in the process of updating our server\nand will be back online shortly."));
    dialog.image = kConnectionImage;
    dialog.reloadLabel = upperText("reload", "Reload");
    dialog.exitLabel = upperText("exit", "Exit");
    // The dialog's callbacks may run after the controller is destroyed, so they hold a QPointer
    // instead of this.
    QPointer<PlaylistFlowController> self(this);
    dialog.onReload = [self] {
        if (!self || !self->repository_) return;
        // Runs on by itself; its end is reported like the first start's.
        auto task = self->repository_->load(self->context_);
        Q_UNUSED(task);
    };
    // Exit runs the callback given at construction, copied into the dialog.
    dialog.onExit = exitApp_;
    dialogs_->showNoConnection(std::move(dialog));
}

void PlaylistFlowController::showDamagedData()
{
    if (!dialogs_) return;
    NoConnectionDialog dialog;
    dialog.message = UtilRepository::getText(
        QStringLiteral("playlist_data_damaged"),
        QStringLiteral("The saved data of this playlist cannot be opened.\nGo on with an empty cache? The damaged "
                       "file is kept aside."));
    dialog.image = kConnectionImage;
    dialog.reloadLabel = upperText("continue", "Continue");
    dialog.exitLabel = upperText("exit", "Exit");
    QPointer<PlaylistFlowController> self(this);
    // Here the reload button means Continue: it keeps going with an empty cache instead of loading
    // again.
    dialog.onReload = [self] {
        if (self && self->repository_) self->repository_->continueWithEmptyCache();
    };
    dialog.onExit = exitApp_;
    dialogs_->showNoConnection(std::move(dialog));
}

void PlaylistFlowController::showNotSaved()
{
    // The notice has no action; it only reports the failed save.
    if (dialogs_) dialogs_->showToast(UtilRepository::saveFailedText(), std::nullopt);
}
