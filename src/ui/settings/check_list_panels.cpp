/*
 * Shows a list of records as tickable rows and turns the ticks into a list of ids. CheckListPanel
 * holds the entries and the set of ticked ids, and CheckListEntries serves both to the view
 * through the panel pointer it keeps. Every tick change goes through toggle, selectAll or
 * unselectAll, which refresh the model rows and then emit itemsChanged and buttonsChanged. Each
 * subclass builds its entries in its constructor, hands them over through setEntries, and uses
 * selection() in ok().
 */
#include "ui/settings/check_list_panels.h"
#include "ui/ui_text.h"

#include "blocs/content/content_bloc.h"
#include "repositories/util_repository.h"
#include "ui/focus_keys.h"

namespace {

using ui::text;

// These ids name lists built from other records, not stored categories, so the hide-categories
// panel never offers them.
bool isPseudoCategory(const QString& id)
{
    return id == QLatin1String("all") || id == QLatin1String("recent") || id == QLatin1String("continue-watching") ||
           id == QLatin1String("favorites");
}

}  // namespace

CheckListEntries::CheckListEntries(CheckListPanel* panel) : QAbstractListModel(panel), panel_(panel) {}

int CheckListEntries::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so only the invisible root has rows.
    return parent.isValid() ? 0 : int(panel_->entries_.size());
}

QVariant CheckListEntries::data(const QModelIndex& index, int role) const
{
    // Rows past the end return an empty value, so a view that asks during a reset gets nothing
    // instead of reading out of range.
    if (!index.isValid() || index.row() >= panel_->entries_.size()) return {};
    const CheckListPanel::Entry& entry = panel_->entries_.at(index.row());
    switch (role) {
        case EntryIdRole:
            return entry.id;
        case Qt::DisplayRole:
        case TitleRole:
            return entry.title;
        case CheckedRole:
            // The checked state is not stored on the entry; it is looked up in the panel's ticked
            // set on every read.
            return panel_->ticked_.contains(entry.id);
        case ProgressRole:
            return entry.progress;
        default:
            return {};
    }
}

QHash<int, QByteArray> CheckListEntries::roleNames() const
{
    return {{EntryIdRole, "entryId"}, {TitleRole, "title"}, {CheckedRole, "checked"}, {ProgressRole, "progress"}};
}

void CheckListEntries::reset(const std::function<void()>& change)
{
    beginResetModel();
    // The change runs between begin and end, so no view reads entries that are only partly
    // replaced.
    change();
    endResetModel();
}

void CheckListEntries::ticksChanged(int row)
{
    // With no entries there is no row range to report.
    if (panel_->entries_.isEmpty()) return;
    const QModelIndex first = index(row < 0 ? 0 : row);
    // A row of -1 covers every row: with 5 entries it reports rows 0 to 4.
    const QModelIndex last = index(row < 0 ? int(panel_->entries_.size()) - 1 : row);
    // Only the checked role is named, so delegates refresh their tick and keep everything else.
    emit dataChanged(first, last, {CheckedRole});
}

CheckListPanel::CheckListPanel(QObject* parent) : SettingPanel(parent) {}

void CheckListPanel::setEntries(QList<Entry> entries, const QSet<QString>& ticked)
{
    // Ticks are kept only for ids that are listed: with ticks {a, z} and entries a and b, only a
    // stays ticked, so the size check in selectAllMode compares like with like.
    model_.reset([&] {
        entries_ = std::move(entries);
        ticked_.clear();
        for (const Entry& entry : entries_)
            if (ticked.contains(entry.id)) ticked_.insert(entry.id);
    });
    // The current item starts at the first.
    if (!entries_.isEmpty()) moveFocus(0);
    emit itemsChanged();
}

QVariantList CheckListPanel::items() const
{
    QVariantList list;
    for (const Entry& entry : entries_) {
        list << QVariantMap{{QStringLiteral("id"), entry.id},
                            {QStringLiteral("title"), entry.title},
                            {QStringLiteral("checked"), ticked_.contains(entry.id)},
                            {QStringLiteral("progress"), entry.progress}};
    }
    return list;
}

QStringList CheckListPanel::selection() const
{
    QStringList ids;
    for (const Entry& entry : entries_)
        if (ticked_.contains(entry.id)) ids << entry.id;
    return ids;
}

bool CheckListPanel::selectAllMode() const
{
    // With 3 entries and 2 ticked this is true and the middle button offers Select All; an empty
    // list also shows Select All.
    return entries_.isEmpty() || ticked_.size() != entries_.size();
}

QStringList CheckListPanel::buttons() const
{
    return {okLabel(),
            (selectAllMode() ? text("select_all", "Select All") : text("unselect_all", "Unselect All")).toUpper(),
            cancelLabel()};
}

void CheckListPanel::toggle(int index)
{
    if (index < 0 || index >= entries_.size()) return;
    const QString& id = entries_[index].id;
    // remove returns false when the id was not ticked, and then the id is inserted, so one call
    // flips the tick.
    if (!ticked_.remove(id)) ticked_.insert(id);
    model_.ticksChanged(index);
    emit itemsChanged();
    // The middle button's label depends on the tick count, so the buttons are refreshed after
    // every change.
    emit buttonsChanged();
}

void CheckListPanel::selectAll()
{
    for (const Entry& entry : entries_) ticked_.insert(entry.id);
    model_.ticksChanged();
    emit itemsChanged();
    emit buttonsChanged();
}

void CheckListPanel::unselectAll()
{
    ticked_.clear();
    model_.ticksChanged();
    emit itemsChanged();
    emit buttonsChanged();
}

void CheckListPanel::pressMiddleButton(int)
{
    // The button index is not needed; the current mode alone decides which action runs.
    if (selectAllMode())
        selectAll();
    else
        unselectAll();
}

bool CheckListPanel::handleContentKey(int key)
{
    // The row count bounds the keyboard moves, and the callback ticks the current row.
    return focus_keys::handleListKey(*this, key, int(entries_.size()), [this](int row) { toggle(row); });
}

// --- hide categories ------------------------------------------------------------------

LockCategoryList::LockCategoryList(ContentsType contentType, ContentBloc* content, SessionPtr session, QObject* parent)
    : CheckListPanel(parent), session_(std::move(session))
{
    // Kinds other than channel, movie and series keep this list empty.
    CategoryList categories;
    if (content) {
        const ContentState& state = content->state();
        if (contentType == ContentsType::channel)
            categories = state.channelCategories;
        else if (contentType == ContentsType::movie)
            categories = state.movieCategories;
        else if (contentType == ContentsType::series)
            categories = state.seriesCategories;
    }
    QList<Entry> entries;
    QSet<QString> listed;
    for (const CategoryPtr& category : categories) {
        // Null records, pseudo-categories and repeated ids are skipped, so each id is listed once.
        if (!category || isPseudoCategory(category->id) || listed.contains(category->id)) continue;
        listed.insert(category->id);
        entries << Entry{category->id, category->title, 0.0};
    }
    // The stored list with its empty elements ("5," after a first id) left out.
    const QStringList stored = session_ ? session_->hiddenCategoryIds(contentType) : QStringList{};
    QSet<QString> hidden;
    // Stored ids of listed categories become ticks. The rest go into others_ once each, so saving
    // keeps the hidden ids of the other kinds.
    for (const QString& id : stored) {
        if (id.isEmpty()) continue;
        if (listed.contains(id))
            hidden.insert(id);
        else if (!others_.contains(id))
            others_ << id;
    }
    setEntries(std::move(entries), hidden);
}

void LockCategoryList::ok()
{
    if (!session_) return closeAfterSave(true);
    // Example: stored "5,9", the panel lists 5 and 7, and the user unticks 5 and ticks 7; others_
    // is [9], the selection is [7], and "9,7" is stored.
    closeAfterSave(
        session_->saveString(QStringLiteral("locked-channels"), (others_ + selection()).join(QLatin1Char(','))));
}

// --- history clearing -----------------------------------------------------------------

SettingClearWidget::SettingClearWidget(ContentsType contentType, ContentBloc* content, QObject* parent)
    : CheckListPanel(parent), contentType_(contentType), content_(content)
{
    QList<Entry> entries;
    // Without a content bloc the list stays empty.
    if (content_) {
        const ContentState& state = content_->state();
        if (contentType == ContentsType::channel) {
            for (const ChannelPtr& channel : state.channels)
                if (channel && channel->watched) entries << Entry{channel->id, channel->title, 0.0};
        } else if (contentType == ContentsType::movie || contentType == ContentsType::series) {
            // Channels carry no progress, so their entries keep 0.0; movies and series carry their
            // resume position.
            const ContentList& list = contentType == ContentsType::movie ? state.movies : state.series;
            for (const ContentPtr& record : list)
                if (record && record->watched) entries << Entry{record->id, record->title, record->progress};
        }
    }
    // Nothing starts ticked, so the user chooses every record that will be cleared.
    setEntries(std::move(entries), {});
}

void SettingClearWidget::ok()
{
    // Only the ticked ids are passed, in list order, and the panel closes even with no content
    // bloc.
    if (content_) content_->clearLocalContent(contentType_, selection());
    close();
}
