#pragma once
// Switches the interface language: stores the choice and installs its texts.
#include <QString>

#include "blocs/bloc.h"

class DialogPort;
class StorageRepository;

enum class LocalizationProcessStatus { INIT, SELECT, SELECTED };
QString toText(LocalizationProcessStatus status);

struct LocalizationState {
    LocalizationProcessStatus status = LocalizationProcessStatus::INIT;
    QString selectedCode;
    bool operator==(const LocalizationState& other) const = default;
};

struct SelectLanguage {
    QString code;
};

class LocalizationBloc : public Bloc<LocalizationState, SelectLanguage> {
public:
    // Without a storage service a selection changes nothing.
    explicit LocalizationBloc(StorageRepository* storage = nullptr, QObject* parent = nullptr);
    void selectLanguage(const QString& code);
    // Where the notice goes when the chosen language could not be saved (none: no notice).
    void setDialogs(DialogPort* dialogs) { dialogs_ = dialogs; }

protected:
    QCoro::Task<void> onEvent(SelectLanguage event) override;

private:
    StorageRepository* storage_;
    DialogPort* dialogs_ = nullptr;
};
