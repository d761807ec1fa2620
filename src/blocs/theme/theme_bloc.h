#pragma once
// Names the background picture of every full screen. Nothing changes it while running.
#include <QString>

#include "blocs/bloc.h"

enum class ThemeProcessStatus { INIT };
QString toText(ThemeProcessStatus status);

struct ThemeState {
    ThemeProcessStatus status = ThemeProcessStatus::INIT;
    QString backgroundImage = QStringLiteral("background.png");
    bool operator==(const ThemeState& other) const = default;
    // "state is {status} |||| {file name}"
    QString toString() const;
    // Where the background control finds the picture.
    QString backgroundPath() const { return QStringLiteral("assets/images/") + backgroundImage; }
};

// No event is ever sent; the type only completes the container.
struct ThemeEvent {};

class ThemeBloc : public Bloc<ThemeState, ThemeEvent> {
public:
    explicit ThemeBloc(QObject* parent = nullptr);

protected:
    QCoro::Task<void> onEvent(ThemeEvent) override;
};
