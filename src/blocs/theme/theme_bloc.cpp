/*
 * Gives the theme state its text form, and answers its one event type by doing nothing, so the
 * state never leaves its start.
 */
#include "blocs/theme/theme_bloc.h"

QString toText(ThemeProcessStatus)
{
    return QStringLiteral("ThemeProcessStatus.INIT");
}

QString ThemeState::toString() const
{
    return QStringLiteral("state is {") + toText(status) + QStringLiteral("} |||| {") + backgroundImage +
           QStringLiteral("}");
}

ThemeBloc::ThemeBloc(QObject* parent) : Bloc(ThemeState{}, parent) {}

QCoro::Task<void> ThemeBloc::onEvent(ThemeEvent)
{
    co_return;
}
