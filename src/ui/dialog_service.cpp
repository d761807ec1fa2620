/*
 * Holds one dialog's data, focusable elements and key map in DialogModel, and keeps the stack of
 * open dialogs in DialogService. Each show method fills a new model and hands it to open, which
 * takes ownership and routes the model's closeRequested signal back to close. Buttons, Escape and
 * taps all end in close(), which removes the dialog from `open_`, emits the signals, schedules
 * deletion and then runs onClosed. Keys go to the topmost dialog that is not a toast, and are
 * offered to its content's onKey before the button list.
 */
#include "ui/dialog_service.h"

#include "core/app_settings.h"
#include "repositories/util_repository.h"
#include "ui/input/input_adapter.h"
#include "ui/pin_code_view_model.h"

#include <memory>

// Closes first and runs onYes afterwards, so the action sees the dialog already gone from the
// service's list and may open a new one. The local copy keeps the action valid while it runs.
void DialogModel::yes()
{
    auto action = onYes;
    close();
    if (action) action();
}

// The opposite order to yes(): onNo runs while the dialog is still open and on top, and only then
// is it closed.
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

void DialogModel::close()
{
    emit closeRequested(this);
}

QStringList DialogModel::buttonNames() const
{
    QStringList names;
    for (const DialogButton& button : buttonList) names << button.objectName;
    return names;
}

QString DialogModel::focusedButton() const
{
    // A content with its own focus overrides the button list. Otherwise the result is empty while
    // focused_ is -1, which is where it starts when no element has been focused.
    if (focusedButtonOf) return focusedButtonOf();
    return focused_ >= 0 && focused_ < buttonList.size() ? buttonList[focused_].objectName : QString();
}

void DialogModel::focusButton(int index)
{
    // An index equal to the current one is ignored, so focusChanged fires only on a real change.
    if (index < 0 || index >= buttonList.size() || index == focused_) return;
    focused_ = index;
    emit focusChanged();
}

bool DialogModel::focusButtonNamed(const QString& objectName)
{
    // With duplicate names, the first match wins.
    for (int i = 0; i < buttonList.size(); ++i) {
        if (buttonList[i].objectName != objectName) continue;
        focusButton(i);
        return true;
    }
    return false;
}

void DialogModel::press(int index)
{
    if (index < 0 || index >= buttonList.size()) return;
    focusButton(index);
    // A copy: pressing may close the dialog, which deletes this model later.
    auto action = buttonList[index].press;
    if (action) action();
}

// Example with two buttons and focus on index 1: Tab gives (1+1)%2 = 0 and wraps, while Right
// stays because 2 < 2 fails. Enter with focused_ -1 reaches press(), which ignores it.
bool DialogModel::handleKey(int key)
{
    if (onKey) {
        // The handler may close the dialog; the copy keeps it alive while it runs.
        auto contentKeys = onKey;
        if (contentKeys(key)) return true;
    }
    const int count = int(buttonList.size());
    switch (key) {
        case Qt::Key_Escape:
            if (onEscape) {
                auto escape = onEscape;
                escape();
            } else if (dismissible) {
                close();
            }
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (focused_ > 0) focusButton(focused_ - 1);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (focused_ + 1 < count) focusButton(focused_ + 1);
            return true;
        case Qt::Key_Tab:
            // The count check avoids a modulo by zero. From -1, Tab focuses 0.
            if (count > 0) focusButton((focused_ + 1) % count);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            press(focused_);
            return true;
        default:
            // Typing, Space and anything else: the dialog keeps it from the screen.
            return true;
    }
}

DialogService::DialogService(UtilRepository* util, QObject* parent) : QObject(parent), util_(util) {}

DialogService::~DialogService()
{
    // Only dialogs still open are deleted here. Closed ones have left `open_` and were handed to
    // deleteLater.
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
    // Parenting to the service and the content model to the dialog means the content model is
    // deleted along with its dialog.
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
    // A null dialog, or one already removed, is ignored. A second close, such as a toast timer
    // after a manual close, does nothing.
    if (!dialog || !open_.removeOne(dialog)) return;
    emit closed(dialog);
    emit dialogsChanged();
    // onClosed is moved out and cleared so it runs at most once. It runs last, after the signals
    // and deleteLater, so it may open another dialog.
    auto closed = std::move(dialog->onClosed);
    dialog->onClosed = nullptr;
    // The view may still be handling the click that closed it.
    dialog->deleteLater();
    if (closed) closed();
}

void DialogService::closeTop()
{
    close(top());
}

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
    dialog->buttonList = std::move(options.buttons);
    // With no buttons, the default index 0 is out of range and focused_ stays -1.
    dialog->focusButton(options.focusedButton);
    return open(dialog);
}

DialogModel* DialogService::showYesNoAlertDialog(int height, DefaultAnswer focus, std::function<void()> onYes,
                                                 const QString& description, const QString& title,
                                                 std::function<void()> onCancel, std::function<void()> onClosed)
{
    auto* dialog = new DialogModel;
    dialog->kind = QStringLiteral("yesNo");
    dialog->width = 600;
    dialog->height = height;
    dialog->title = title;
    dialog->description = description;
    dialog->yesLabel = UtilRepository::getText(QStringLiteral("yes"), QStringLiteral("YES"));
    dialog->noLabel = UtilRepository::getText(QStringLiteral("no"), QStringLiteral("NO"));
    dialog->onYes = std::move(onYes);
    dialog->onNo = std::move(onCancel);
    dialog->onClosed = std::move(onClosed);
    // The lambdas capture the raw pointer. They live in the dialog's own buttonList, so they
    // cannot outlive it.
    dialog->buttonList = {{QStringLiteral("yesButton"), [dialog] { dialog->yes(); }},
                          {QStringLiteral("noButton"), [dialog] { dialog->no(); }}};
    // YES is index 0 and NO is index 1, matching the order of buttonList.
    dialog->focusButton(focus == DefaultAnswer::Yes ? 0 : 1);
    // Back is the answer NO.
    dialog->onEscape = [dialog] { dialog->no(); };
    return open(dialog);
}

// Example: window 1280x720, width 300 gives left = 980/2 = 490 and right = 1280-300-490 = 490.
// With a window 1281 wide, the odd pixel goes right (491). Without a padding, bottom is 720/2-30 =
// 330.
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
    // Not dismissible, so a tap outside does not end it early; only the timer does.
    dialog->dismissible = false;
    open(dialog);
    // If the toast is closed earlier and then deleted, the guard is null when the timer fires. If
    // it is closed but not yet deleted, close() ignores it because removeOne fails.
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
    // The PIN comes from the repository when one was given, else from the application settings'
    // default.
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
    // The input first: Enter in it is OK. The prompt alone answers Enter, so a right PIN
    // never reaches the screen that asked for it.
    QPointer<PinCodeViewModel> prompt(model);
    auto submit = [prompt] {
        if (prompt) prompt->submit();
    };
    options.buttons = {{QStringLiteral("pinInput"), submit},
                       {QStringLiteral("pinOk"), submit},
                       {QStringLiteral("pinCancel"), [prompt] {
                            if (prompt) prompt->cancel();
                        }}};
    // The title has its colons removed and is upper-cased before display.
    DialogModel* dialog = showAlertDialog(title.toUpper(), 400, 300, options);
    *holder = dialog;
    return dialog;
}

void DialogService::showNoConnection(NoConnectionDialog request)
{
    auto* dialog = new DialogModel;
    dialog->kind = QStringLiteral("noConnection");
    // Covers the whole window as last reported through setWindowSize, or the 1280x720 default.
    dialog->width = windowSize_.width();
    dialog->height = windowSize_.height();
    dialog->description = request.message;
    dialog->image = request.image;
    dialog->yesLabel = request.reloadLabel;
    dialog->noLabel = request.exitLabel;
    dialog->dismissible = false;
    dialog->onYes = std::move(request.onReload);
    dialog->onNo = std::move(request.onExit);
    dialog->buttonList = {{QStringLiteral("reloadButton"), [dialog] { dialog->yes(); }},
                          {QStringLiteral("exitButton"), [dialog] { dialog->no(); }}};
    // Opens with RELOAD focused.
    dialog->focusButton(0);
    // It cannot be closed, and leaving the program takes a second, deliberate key: Back
    // only moves to EXIT.
    dialog->onEscape = [dialog] { dialog->focusButton(1); };
    open(dialog);
}

bool DialogService::handleKey(int key)
{
    DialogModel* dialog = top();
    // With no non-toast dialog open, the key goes back to the screen.
    if (!dialog) return false;
    if (input::passesDialogs(key)) return false;
    return dialog->handleKey(key);
}
