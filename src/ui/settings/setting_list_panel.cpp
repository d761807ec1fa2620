/*
 * Builds and runs the single-choice settings lists. create() fills a kind's titles and values:
 * fixed lists, or for the language the stored JSON list read through parseStoredLanguages. It then
 * matches the stored value to a chosen index, and the constructor puts the current item on that
 * index. choose() moves the tick from clicks and list keys. ok() sends the chosen value to the
 * localization state and the onChanged callback (language) or to storage under storageKey(kind),
 * then closes the dialog.
 */
#include "ui/settings/setting_list_panel.h"
#include "ui/ui_text.h"

#include <simdjson.h>

#include "blocs/localization/localization_bloc.h"
#include "core/globals.h"
#include "core/text_util.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/focus_keys.h"

namespace {

using ui::text;

// A member as text: strings as they are, numbers as their decimal text.
QString textMember(simdjson::dom::object object, std::string_view key)
{
    // A missing key, or a value that is neither a string nor a signed 64-bit integer (a float, a
    // bool, a list, an object), gives an empty string, which callers treat as absent.
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS) return QString();
    std::string_view s;
    if (value.get_string().get(s) == simdjson::SUCCESS) return qstr(s);
    int64_t n = 0;
    if (value.get_int64().get(n) == simdjson::SUCCESS) return QString::number(n);
    return QString();
}

}  // namespace

StoredLanguages parseStoredLanguages(const QString& json)
{
    StoredLanguages languages;
    const QByteArray bytes = json.toUtf8();
    // Empty or blank text returns empty lists at once; text that fails to parse, or whose root is
    // not an array, does the same below.
    if (bytes.trimmed().isEmpty()) return languages;
    simdjson::dom::parser parser;
    simdjson::dom::array list;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get_array().get(list) != simdjson::SUCCESS)
        return languages;
    for (auto element : list) {
        simdjson::dom::object language;
        if (element.get_object().get(language) != simdjson::SUCCESS) continue;
        const QString code = textMember(language, "code");
        // Elements that are not objects or lack a usable code are skipped, so codes and names
        // always grow together; for [{"code":"en","name":"English"},{"code":"fr"},{"name":"x"}]
        // the codes are en, fr and the names English, fr.
        if (code.isEmpty()) continue;
        const QString name = textMember(language, "name");
        languages.codes << code;
        languages.names << (name.isEmpty() ? code : name);
    }
    return languages;
}

QString SettingListPanel::storageKey(Kind kind)
{
    switch (kind) {
        case Kind::Language:
            // The language has no storage key: ok() hands it to the localization state instead.
            return QString();
        case Kind::Layout:
            return QStringLiteral("content-category-view-mode");
        case Kind::Sort:
            return QStringLiteral("sort-channel-type");
        case Kind::StreamFormat:
            return QStringLiteral("stream-format");
        case Kind::Time:
            return QStringLiteral("time-format");
        case Kind::Automatic:
            return QStringLiteral("content-update-period");
    }
    return QString();
}

SettingListPanel::SettingListPanel(Kind kind, QStringList titles, QStringList values, int chosen, QObject* parent)
    : SettingPanel(parent), kind_(kind), titles_(std::move(titles)), values_(std::move(values)), chosen_(chosen)
{
    // The current item starts on the chosen one, or on the first when nothing is chosen (-1); an
    // empty list leaves the focus as it is.
    if (!titles_.isEmpty()) moveFocus(chosen_ >= 0 ? chosen_ : 0);
}

SettingListPanel* SettingListPanel::create(Kind kind, StorageRepository* storage, LocalizationBloc* localization,
                                           std::function<void()> onChanged)
{
    QStringList titles;
    QStringList values;
    QString stored;
    QString fallback;  // what an empty or unknown stored value means
    switch (kind) {
        case Kind::Language: {
            const StoredLanguages languages =
                parseStoredLanguages(storage ? storage->getCoreData(QStringLiteral("languages")) : QString());
            titles = languages.names;
            values = languages.codes;
            // The language in force comes from the global language code, not from the stored list.
            stored = languageCode;
            break;
        }
        case Kind::Layout:
            titles = {text("list_layout", "List Layout"), text("grid_layout", "Grid Layout")};
            values = {QStringLiteral("list"), QStringLiteral("grid")};
            fallback = QStringLiteral("list");
            break;
        case Kind::Sort:
            titles = {text("default", "Default"), text("a-z", "A-Z"), text("z-a", "Z-A")};
            values = {QStringLiteral("default"), QStringLiteral("a-z"), QStringLiteral("z-a")};
            fallback = QStringLiteral("default");
            break;
        case Kind::StreamFormat:
            titles = {text("default", "Default"), QStringLiteral("MPEGTS(.ts)"), QStringLiteral("HLS(.m3u8)")};
            values = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
            fallback = QStringLiteral("0");
            break;
        case Kind::Time:
            titles = {text("_12_hour_format", "12 hour format"), text("_24_hour_format", "24 hour format")};
            values = {QStringLiteral("12-hour"), QStringLiteral("24-hour")};
            fallback = QStringLiteral("12-hour");
            break;
        case Kind::Automatic:
            titles = {text("auto_update_everytime", "Auto-Update Live, Movie & Series every time"),
                      text("auto_update_everyday", "Auto-Update Live, Movie & Series every day"),
                      text("auto_update_2day", "Auto-Update Live, Movie & Series after 2 days")};
            values = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
            fallback = QStringLiteral("1");
            break;
    }
    // Every other kind reads its stored value under its storage key; without storage it stays
    // empty and the fallback below picks the item.
    if (kind != Kind::Language && storage) stored = storage->getCoreData(storageKey(kind));
    int chosen = -1;
    if (kind == Kind::Language) {
        // Codes match case-insensitively and the first hit wins; there is no fallback, so a stored
        // code missing from the list leaves chosen at -1, chosenValue() empty, and ok() just
        // closes.
        for (int i = 0; i < values.size() && chosen < 0; ++i)
            if (values[i].compare(stored, Qt::CaseInsensitive) == 0) chosen = i;
    } else {
        // Other kinds match exactly, then fall back to their default: a Sort value of "" or "abc"
        // finds nothing, and "default" then gives index 0.
        chosen = int(values.indexOf(stored));
        if (chosen < 0) chosen = int(values.indexOf(fallback));
    }
    auto* panel = new SettingListPanel(kind, std::move(titles), std::move(values), chosen);
    panel->storage_ = storage;
    panel->localization_ = localization;
    panel->onChanged_ = std::move(onChanged);
    return panel;
}

QString SettingListPanel::kind() const
{
    switch (kind_) {
        case Kind::Language:
            return QStringLiteral("language");
        case Kind::Layout:
            return QStringLiteral("layout");
        case Kind::Sort:
            return QStringLiteral("sort");
        case Kind::StreamFormat:
            return QStringLiteral("streamFormat");
        case Kind::Time:
            return QStringLiteral("time");
        case Kind::Automatic:
            return QStringLiteral("automatic");
    }
    return QString();
}

void SettingListPanel::choose(int index)
{
    // Out-of-range indexes and the index already chosen are ignored, so chosenIndexChanged fires
    // only on a real change.
    if (index < 0 || index >= titles_.size() || index == chosen_) return;
    chosen_ = index;
    emit chosenIndexChanged();
}

bool SettingListPanel::handleContentKey(int key)
{
    // The list key handling gets the item count and picks rows through choose(), so its bounds
    // check applies to keys too.
    return focus_keys::handleListKey(*this, key, int(titles_.size()), [this](int row) { choose(row); });
}

void SettingListPanel::ok()
{
    const QString value = chosenValue();
    if (kind_ == Kind::Language) {
        if (value.isEmpty()) {
            close();
            return;
        }
        // Closing the dialog takes the panel with it, so the callback is copied first and run from
        // the copy after close().
        auto onChanged = onChanged_;
        if (localization_) localization_->selectLanguage(value);
        close();
        if (onChanged) onChanged();
        return;
    }
    // Nothing to save (no chosen value or no storage) closes as if the save worked, with no
    // notice.
    if (value.isEmpty() || !storage_) return closeAfterSave(true);
    // The save's task is handed over, so the panel closes at once and a failure notice follows
    // later.
    closeAfterSave(storage_->saveCoreData(storageKey(kind_), value));
}
