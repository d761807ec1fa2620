/*
 * Updates the account expiry in two emitted steps, and clears it at once when the playlist has no
 * account.
 */
#include "blocs/user/user_bloc.h"

#include <QCoroTimer>

using namespace std::chrono_literals;

QString toText(UserProcessStatus status)
{
    switch (status) {
        case UserProcessStatus::INIT:
            return QStringLiteral("UserProcessStatus.INIT");
        case UserProcessStatus::EXPIRE_UPDATE:
            return QStringLiteral("UserProcessStatus.EXPIRE_UPDATE");
        case UserProcessStatus::EXPIRE_UPDATED:
            return QStringLiteral("UserProcessStatus.EXPIRE_UPDATED");
    }
    return QString();
}

UserBloc::UserBloc(QObject* parent) : Bloc(UserState{}, parent) {}

void UserBloc::updateExpired(const QString& expDate)
{
    add(UserExpiredUpdate{expDate});
}

QCoro::Task<void> UserBloc::onEvent(UserExpiredUpdate event)
{
    // The first step changes only the status, keeping the old expiry and noAccount.
    emitState(UserState{UserProcessStatus::EXPIRE_UPDATE, state().expireAt, state().noAccount});
    // Taken before the wait, so a bloc destroyed during the 50 ms returns below instead of
    // emitting.
    const QPointer<BlocBase> alive = lifeGuard();
    co_await QCoro::sleepFor(50ms);
    if (!alive) co_return;
    emitState(UserState{UserProcessStatus::EXPIRE_UPDATED, event.expDate, state().noAccount});
}

void UserBloc::updateHasAccount(bool hasAccount)
{
    // Example: noAccount false with hasAccount true makes this true, so an unchanged value emits
    // nothing.
    if (hasAccount == !state().noAccount) return;
    // Emitted straight from the call, not through a handler, and the expiry becomes empty in both
    // directions.
    emitState(UserState{state().status, QString(), !hasAccount});
}
