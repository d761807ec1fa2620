#pragma once
// The settings panels that choose one value from a short list: language, layout, live
// channel sort, stream format, time format and automatic update. One item is current
// (highlighted, Down and Up move it, never past either end) and one is chosen (ticked;
// Enter, Space or a click choose). On opening the chosen item is the stored value and the
// current item is the chosen one. OK applies the chosen value and closes.
#include <QString>
#include <QStringList>

#include <functional>

#include "ui/settings/setting_panel.h"

class LocalizationBloc;
class StorageRepository;

class SettingListPanel : public SettingPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QStringList titles READ titles CONSTANT)
    Q_PROPERTY(QStringList values READ values CONSTANT)
    Q_PROPERTY(int chosenIndex READ chosenIndex NOTIFY chosenIndexChanged)
    // The item at the top of the list after the first layout (-1: no scrolling).
    Q_PROPERTY(int scrollIndex READ scrollIndex CONSTANT)

public:
    enum class Kind { Language, Layout, Sort, StreamFormat, Time, Automatic };

    // The core setting each kind writes ("" for the language, which goes to the language
    // state).
    static QString storageKey(Kind kind);

    // The panel of a kind with its items and the stored choice. The language panel takes
    // the stored language list (JSON text) and runs `onChanged` after a new language.
    static SettingListPanel* create(Kind kind, StorageRepository* storage, LocalizationBloc* localization = nullptr,
                                    std::function<void()> onChanged = {});

    QString kind() const;
    QStringList titles() const { return titles_; }
    QStringList values() const { return values_; }
    int chosenIndex() const { return chosen_; }
    int scrollIndex() const { return kind_ == Kind::Language && chosen_ > 7 ? chosen_ - 3 : -1; }
    QString chosenValue() const { return chosen_ >= 0 ? values_.value(chosen_) : QString(); }

    Q_INVOKABLE void choose(int index);
    void ok() override;

signals:
    void chosenIndexChanged();

protected:
    bool handleContentKey(int key) override;

private:
    SettingListPanel(Kind kind, QStringList titles, QStringList values, int chosen, QObject* parent = nullptr);

    Kind kind_;
    QStringList titles_;
    QStringList values_;
    int chosen_ = -1;
    StorageRepository* storage_ = nullptr;
    LocalizationBloc* localization_ = nullptr;
    std::function<void()> onChanged_;
};

// The languages stored under "languages" (JSON list of objects with "code" and "name"),
// as codes and names in stored order; empty when the text is empty or not such a list.
struct StoredLanguages {
    QStringList codes;
    QStringList names;
};
StoredLanguages parseStoredLanguages(const QString& json);
