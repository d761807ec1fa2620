/*
 * Keeps the route stack as a vector whose back is the visible screen. Signals tell the QML view of
 * every change and are emitted after the vector is updated, so handlers see the new stack. Pushed
 * and replacing view-models are reparented to the navigator. Popped and replaced ones are released
 * with deleteLater, while those still on the stack at destruction are deleted at once.
 */
#include "ui/app_navigator.h"

#include "core/logging.h"

AppNavigator::AppNavigator(QObject* parent) : QObject(parent) {}

AppNavigator::~AppNavigator()
{
    for (Route& route : routes_) delete route.viewModel;
}

QStringList AppNavigator::screens() const
{
    QStringList names;
    for (const Route& route : routes_) names << route.viewModel->screen();
    return names;
}

bool AppNavigator::push(ScreenViewModel* viewModel, std::function<void()> onReturn)
{
    if (!viewModel) return false;
    viewModel->setParent(this);
    // The covered screen is told to drop its focus request before the new one lands on top.
    if (!routes_.empty()) routes_.back().viewModel->dropFocusRequest();
    routes_.push_back(Route{viewModel, std::move(onReturn)});
    qCInfo(lcUi) << "route pushed:" << screens().join(QLatin1Char('/'));
    emit pushed(viewModel);
    emit routesChanged();
    return true;
}

bool AppNavigator::pushScreen(const QString& screen, const QVariantMap& args, std::function<void()> onReturn)
{
    return push(factory_ ? factory_(screen, args) : nullptr, std::move(onReturn));
}

bool AppNavigator::pop()
{
    if (routes_.size() < 2) return false;
    // The route is taken off before the signals, so screens() and current() already show the stack
    // below it.
    Route route = std::move(routes_.back());
    routes_.pop_back();
    qCInfo(lcUi) << "route popped:" << screens().join(QLatin1Char('/'));
    emit popped();
    emit routesChanged();
    // The view drops its item first; the view-model goes once the event loop comes back.
    route.viewModel->deleteLater();
    // The uncovered screen hears returned() before the popped route's own onReturn runs.
    if (ScreenViewModel* below = current()) below->returned();
    if (route.onReturn) route.onReturn();
    return true;
}

bool AppNavigator::replaceAll(ScreenViewModel* viewModel)
{
    if (!viewModel) return false;
    viewModel->setParent(this);
    // A moved-from vector is valid but not surely empty, hence the clear before the new route goes
    // in.
    std::vector<Route> old = std::move(routes_);
    routes_.clear();
    routes_.push_back(Route{viewModel, {}});
    qCInfo(lcUi) << "routes replaced:" << viewModel->screen();
    emit replaced(viewModel);
    emit routesChanged();
    // The replaced routes never return: their return actions are dropped with them.
    for (Route& route : old) route.viewModel->deleteLater();
    return true;
}

bool AppNavigator::replaceAllWithScreen(const QString& screen, const QVariantMap& args)
{
    return replaceAll(factory_ ? factory_(screen, args) : nullptr);
}

void AppNavigator::replaceAllWithHome()
{
    replaceAllWithScreen(QStringLiteral("home"));
}

void AppNavigator::saveBeforeExit()
{
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
        if (it->viewModel) it->viewModel->saveBeforeExit();
}
