#pragma once
// The expiry date of the active Xtream Codes account, shown on the home screen.
#include <QString>

#include "blocs/bloc.h"
#include "repositories/ui_ports.h"

enum class UserProcessStatus { INIT, EXPIRE_UPDATE, EXPIRE_UPDATED };
QString toText(UserProcessStatus status);

struct UserState {
    UserProcessStatus status = UserProcessStatus::INIT;
    QString expireAt;  // the account's "exp_date" (Unix seconds) as the server sent it
    // The active playlist has no account (an M3U list): no expiry is shown.
    bool noAccount = false;
    bool operator==(const UserState& other) const = default;
};

struct UserExpiredUpdate {
    QString expDate;
};

class UserBloc : public Bloc<UserState, UserExpiredUpdate>, public UserStatePort {
public:
    explicit UserBloc(QObject* parent = nullptr);
    void updateExpired(const QString& expDate) override;
    // Takes effect at once (the status stays): without an account the expiry is "".
    void updateHasAccount(bool hasAccount) override;

protected:
    QCoro::Task<void> onEvent(UserExpiredUpdate event) override;
};
