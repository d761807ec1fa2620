#include "ui/dialog_service.h"

#include "core/app_settings.h"
#include "repositories/util_repository.h"
#include "ui/pin_code_view_model.h"
#include "ui/player/subtitle_picker.h"

#include <memory>

void DialogModel::yes()
{
    auto action = onYes;
    close();
    if (action) action();
}

void DialogModel::no()
{
    auto action = onNo;
    if (action) action();
    close();
}

void DialogModel::tapOutside()
{
    if (dismissible) close();
}

void DialogModel::close() { emit closeRequested(this); }

DialogService::DialogService(UtilRepository* util, QObject* parent) : QObject(parent), util_(util) {}

DialogService::~DialogService()
{
    for (DialogModel* dialog : open_) delete dialog;
}

QList<QObject*> DialogService::dialogs() const
{
    QList<QObject*> list;
    for (DialogModel* dialog : open_) list << dialog;
    return list;
}

DialogModel* DialogService::top() const
{
    for (auto it = open_.crbegin(); it != open_.crend(); ++it)
        if ((*it)->kind != QLatin1String("toast")) return *it;
    return nullptr;
}

DialogModel* DialogService::open(DialogModel* dialog)
{
    dialog->setParent(this);
    if (dialog->contentModel) dialog->contentModel->setParent(dialog);
    connect(dialog, &DialogModel::closeRequested, this, &DialogService::close);
    open_.append(dialog);
    emit dialogsChanged();
    emit opened(dialog);
    return dialog;
}

void DialogService::close(DialogModel* dialog)
{
    if (!dialog || !open_.removeOne(dialog)) return;
    emit closed(dialog);
    emit dialogsChanged();
    auto closed = std::move(dialog->onClosed);
    dialog->onClosed = nullptr;
    // The view may still be handling the click that closed it.
    dialog->deleteLater();
    if (closed) closed();
}

void DialogService::closeTop() { close(top()); }

DialogModel* DialogService::showAlertDialog(const QString& title, int width, int height, AlertOptions options)
{
    auto* dialog = new DialogModel;
    dialog->kind = QStringLiteral("alert");
    dialog->title = title;
    dialog->width = width;
    dialog->height = height;
    dialog->content = options.content;
    dialog->contentData = options.contentData;
    dialog->contentModel = options.contentModel;
    dialog->contentPadding = options.contentPadding;
    dialog->showBorder = options.showBorder;
    dialog->titleAlign = options.titleAlign;
    dialog->titleSize = options.titleSize;
    dialog->onClosed = std::move(options.onClosed);
    dialog->onKey = std::move(options.onKey);
    return open(dialog);
}

DialogModel* DialogService::showYesNoAlertDialog(int height, std::function<void()> onYes, const QString& description,
                                                 const QString& title, std::function<void()> onCancel,
                                                 std::function<void()> onClosed)
{
    auto* dialog = new DialogModel;
    dialog->kind = QStringLiteral("yesNo");
    dialog->width = 600;
    dialog->height = height;
    dialog->title = title;
    dialog->description = description;
    dialog->yesLabel = UtilRepository::getText(QStringLiteral("yes"), QStringLiteral("YES"));
    dialog->noLabel = UtilRepository::getText(QStringLiteral("no"), QStringLiteral("NO"));
    // Its buttons answer the pointer only, so the keys stay with the screen below.
    dialog->passesKeys = true;
    dialog->onYes = std::move(onYes);
    dialog->onNo = std::move(onCancel);
    dialog->onClosed = std::move(onClosed);
    return open(dialog);
}

ToastGeometry DialogService::toastGeometry(QSize window, int width, std::optional<int> bottomPadding)
{
    ToastGeometry g;
    g.width = width;
    g.left = (window.width() - width) / 2;
    g.right = window.width() - width - g.left;
    g.bottom = bottomPadding.value_or(window.height() / 2 - 30);
    return g;
}

DialogModel* DialogService::showToast(const QString& message, std::optional<int> bottomPadding, int width)
{
    auto* dialog = new DialogModel;
    dialog->kind = QStringLiteral("toast");
    dialog->description = message;
    const ToastGeometry g = toastGeometry(windowSize_, width, bottomPadding);
    dialog->width = g.width;
    dialog->leftMargin = g.left;
    dialog->rightMargin = g.right;
    dialog->bottomMargin = g.bottom;
    dialog->dismissible = false;
    dialog->passesKeys = true;
    open(dialog);
    QPointer<DialogModel> guard(dialog);
    QTimer::singleShot(toastDuration, this, [this, guard] {
        if (guard) close(guard);
    });
    return dialog;
}

DialogModel* DialogService::showProgressing()
{
    auto* dialog = new DialogModel;
    dialog->kind = QStringLiteral("progress");
    dialog->width = 80;
    dialog->height = 80;
    return open(dialog);
}

DialogModel* DialogService::showLockAlert(std::function<void()> onUnlocked)
{
    const QString pin = util_ ? util_->getLockCode() : AppSettings::instance().defaultLockCode;
    QString title = UtilRepository::getText(QStringLiteral("parent_control"), QStringLiteral("Parent control"));
    title.remove(QLatin1Char(':'));
    // The prompt closes its own dialog, which exists only once the prompt is built.
    auto holder = std::make_shared<QPointer<DialogModel>>();
    auto* model = new PinCodeViewModel(pin, std::move(onUnlocked), [this, holder] {
        if (*holder) close(*holder);
    });
    AlertOptions options;
    options.content = QStringLiteral("PinCodeContent");
    options.contentModel = model;
    DialogModel* dialog = showAlertDialog(title.toUpper(), 400, 300, options);
    *holder = dialog;
    return dialog;
}

void DialogService::showNoConnection(NoConnectionDialog request)
{
    auto* dialog = new DialogModel;
    dialog->kind = QStringLiteral("noConnection");
    dialog->width = windowSize_.width();
    dialog->height = windowSize_.height();
    dialog->description = request.message;
    dialog->image = request.image;
    dialog->yesLabel = request.reloadLabel;
    dialog->noLabel = request.exitLabel;
    dialog->dismissible = false;
    dialog->onYes = std::move(request.onReload);
    dialog->onNo = std::move(request.onExit);
    // Its two buttons by keys: Left/Right/Tab move between them, Enter presses.
    QPointer<DialogModel> self(dialog);
    dialog->onKey = [self](int key) {
        if (!self) return false;
        switch (key) {
        case Qt::Key_Left: self->setSelectedButton(0); return true;
        case Qt::Key_Right: self->setSelectedButton(1); return true;
        case Qt::Key_Tab: self->setSelectedButton(1 - self->selectedButton()); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (self->selectedButton() == 0) self->yes();
            else self->no();
            return true;
        default: return false;
        }
    };
    open(dialog);
}

void DialogService::showTrackPicker(TrackPickerDialog request) { showTrackList(*this, std::move(request)); }

bool DialogService::handleKey(int key)
{
    DialogModel* dialog = top();
    if (!dialog) return false;
    if (dialog->onKey) {
        // The handler may close the dialog; the copy keeps it alive while it runs.
        auto onKey = dialog->onKey;
        if (onKey(key)) return true;
    }
    if (key == Qt::Key_Escape && dialog->dismissible) {
        close(dialog);
        return true;
    }
    return !dialog->passesKeys;
}
