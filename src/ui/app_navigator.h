#pragma once
// The route stack. C++ owns it; the QML StackView mirrors it from the signals below.
// Each route is a screen view-model (owned by the navigator while it is on the stack);
// a pushed route may carry an action run when it is popped, which is how screens reopen
// their navigation latch. Only the UI side changes routes: services report results and
// events, and the view-models and controllers of src/ui decide where to go.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

#include "ui/focus_view_model.h"

class AppNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the navigator is created by the app root")
    Q_PROPERTY(int depth READ depth NOTIFY routesChanged)
    Q_PROPERTY(ScreenViewModel* current READ current NOTIFY routesChanged)
    Q_PROPERTY(QString currentScreen READ currentScreen NOTIFY routesChanged)

public:
    // Builds the view-model of a named screen; null for a name it does not know.
    using ScreenFactory = std::function<ScreenViewModel*(const QString& screen, const QVariantMap& args)>;

    explicit AppNavigator(QObject* parent = nullptr);
    ~AppNavigator() override;

    void setFactory(ScreenFactory factory) { factory_ = std::move(factory); }

    int depth() const { return int(routes_.size()); }
    ScreenViewModel* current() const { return routes_.empty() ? nullptr : routes_.back().viewModel; }
    QString currentScreen() const { return current() ? current()->screen() : QString(); }
    QStringList screens() const;

    // Pushes a route; onReturn runs after it has been popped. False (nothing pushed) for
    // a null view-model.
    bool push(ScreenViewModel* viewModel, std::function<void()> onReturn = {});
    // Builds the named screen with the factory and pushes it.
    bool pushScreen(const QString& screen, const QVariantMap& args = {}, std::function<void()> onReturn = {});
    // Pops the top route unless it is the only one; true when one was popped.
    Q_INVOKABLE bool pop();
    // Replaces every route with one, so back cannot return to what was there.
    bool replaceAll(ScreenViewModel* viewModel);
    bool replaceAllWithScreen(const QString& screen, const QVariantMap& args = {});

    // Replaces every route with the home screen, so back cannot return to the splash.
    void replaceAllWithHome();
    // Asks every route, topmost first, to keep what it would lose when the program ends.
    void saveBeforeExit();

signals:
    void routesChanged();
    // What the view mirrors.
    void pushed(ScreenViewModel* viewModel);
    void popped();
    void replaced(ScreenViewModel* viewModel);

private:
    struct Route {
        ScreenViewModel* viewModel;
        std::function<void()> onReturn;
    };
    std::vector<Route> routes_;
    ScreenFactory factory_;
};
