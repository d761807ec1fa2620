#pragma once
// The two settings panels that tick records of a list: the hide-categories panel
// (LockCategoryList) and the history-clearing panel (SettingClearWidget). Both list
// check items with OK, Select All / Unselect All and Cancel; Down and Up move the
// current item, Enter or Space ticks it.
#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include "models/enums.h"
#include "repositories/playlist_session.h"
#include "ui/settings/setting_panel.h"

class ContentBloc;

class CheckListPanel;

// The panel's entries as its list shows them, one row per entry (roles entryId, title,
// checked, progress). A tick changes its row alone, so the list keeps its delegates, its
// scroll position and the item holding the keyboard.
class CheckListEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a check-list panel")

public:
    enum Role { EntryIdRole = Qt::UserRole + 1, TitleRole, CheckedRole, ProgressRole };

    explicit CheckListEntries(CheckListPanel* panel);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(const std::function<void()>& change);
    // The ticks of these rows changed (all rows when `row` is -1).
    void ticksChanged(int row = -1);

private:
    CheckListPanel* panel_;
};

class CheckListPanel : public SettingPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")
    // The list's model: one row per listed record.
    Q_PROPERTY(CheckListEntries* entries READ entries CONSTANT)
    // One entry per listed record: id, title, checked (and what a panel adds), as a value
    // for the test control and outside checks; the list draws `entries`.
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    // On: the middle button reads "Select All"; off: "Unselect All".
    Q_PROPERTY(bool selectAllMode READ selectAllMode NOTIFY itemsChanged)
    // The ticked ids of the listed records, in list order.
    Q_PROPERTY(QStringList selection READ selection NOTIFY itemsChanged)

public:
    struct Entry {
        QString id;
        QString title;
        double progress = 0.0;  // a movie's resume position (the history panel shows it)
    };

    explicit CheckListPanel(QObject* parent = nullptr);

    CheckListEntries* entries() { return &model_; }
    QVariantList items() const;
    int count() const { return int(entries_.size()); }
    bool selectAllMode() const;
    QStringList selection() const;
    QStringList buttons() const override;

    Q_INVOKABLE void toggle(int index);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void unselectAll();

signals:
    void itemsChanged();

protected:
    bool handleContentKey(int key) override;
    void pressMiddleButton(int index) override;
    void setEntries(QList<Entry> entries, const QSet<QString>& ticked);

    QList<Entry> entries_;
    QSet<QString> ticked_;

private:
    friend class CheckListEntries;
    CheckListEntries model_{this};
};

// Hides categories of one kind from the category lists. The hidden categories of all
// three kinds share one stored list ("locked-channels"); the panel changes only the
// entries of the categories it lists and keeps the others as they are.
class LockCategoryList : public CheckListPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")

public:
    // The kind's categories of the content state, without the pseudo-categories.
    // The stored list is the session's playlist's (none: nothing is hidden or stored).
    LockCategoryList(ContentsType contentType, ContentBloc* content, SessionPtr session, QObject* parent = nullptr);
    // Stores the hidden ids under "locked-channels" and closes.
    void ok() override;

private:
    SessionPtr session_;
    QStringList others_;  // stored ids of categories this panel does not list
};

// Removes chosen channels, movies or series from the viewing history (with their resume
// positions) through ContentBloc::clearLocalContent.
class SettingClearWidget : public CheckListPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")

public:
    // The kind's records of the content state that are marked watched, in order.
    SettingClearWidget(ContentsType contentType, ContentBloc* content, QObject* parent = nullptr);
    void ok() override;

private:
    ContentsType contentType_;
    ContentBloc* content_;
};
