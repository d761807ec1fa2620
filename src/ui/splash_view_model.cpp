#include "ui/splash_view_model.h"

#include <QPointer>

#include "repositories/playlist_repository.h"
#include "repositories/util_repository.h"

SplashViewModel::SplashViewModel(UtilRepository* util, PlaylistRepository* playlists, UiContext context,
                                 QObject* parent)
    : ScreenViewModel(QStringLiteral("splash"), QStringLiteral("SplashScreen"), parent),
      util_(util),
      playlists_(playlists),
      context_(context)
{}

void SplashViewModel::start()
{
    // Runs on by itself once started.
    auto task = run();
    Q_UNUSED(task);
}

QCoro::Task<void> SplashViewModel::run()
{
    QPointer<SplashViewModel> self(this);
    QString deviceId;
    if (util_) deviceId = co_await util_->settleDeviceId();
    if (!self || !playlists_) co_return;
    playlists_->setDeviceId(deviceId);
    started_ = true;
    emit startedChanged();
    // Not awaited: loading runs on past this screen (its end brings the home screen).
    auto loading = playlists_->load(context_);
    Q_UNUSED(loading);
}
