/*
 * Carries the start-up path from backend authentication to a selected playlist. load posts the
 * device's fields to "authenticate", decodes the reply's "data" envelope into a JSON object, saves
 * the delivered device key and MAC address, and hands the payload to loadData. When either value
 * is missing it falls to loadLocalContentsTask instead, which reuses the saved playlists or calls
 * load again until backendUnreachable. retryCounter_ is the state that load and the offline path
 * share. loadData installs languages and playlists from either source, stores the list and ends by
 * calling select; saves nothing waits for pass through reportIfNotSaved.
 */
#include "repositories/playlist_repository.h"

#include <QPointer>
#include <QCoroTimer>

#include <string>

#include "core/globals.h"
#include "models/json_map.h"
#include "models/playlist_model.h"
#include "models/reading_rules.h"
#include "repositories/data_encode_repository.h"
#include "repositories/playlist_reading.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"

using namespace std::chrono_literals;
using tavlo::JsonDocument;
using tavlo::JsonMap;
using tavlo::JsonValue;
using namespace playlist_detail;

namespace {

// A JSON string member as text; absent gives the fallback, any other type nullopt.
std::optional<QString> stringMember(const JsonMap& map, std::string_view key, const QString& fallback = QString())
{
    auto v = tavlo::rules::text(map.get(key), key, fallback);
    if (!v) return std::nullopt;
    return *v;
}

// The text of a language's "code" (numbers become their text), lower-cased.
QString languageCodeOf(simdjson::dom::object language)
{
    // A language without a "code" member gives an empty string, which never equals the code
    // installLanguages compares against, so such a language is never installed.
    simdjson::dom::element code;
    if (language.at_key("code").get(code) != simdjson::SUCCESS) return QString();
    return tavlo::rules::textOf(tavlo::jsonValueOf(code));
}

// Collects "words" into a key-to-text table: members whose value is not a string are skipped, and
// a missing or non-object "words" gives an empty table.
QHash<QString, QString> wordsOf(simdjson::dom::object language)
{
    QHash<QString, QString> table;
    simdjson::dom::object words;
    if (language.at_key("words").get_object().get(words) != simdjson::SUCCESS) return table;
    for (auto field : words) {
        std::string_view text;
        if (field.value.get_string().get(text) == simdjson::SUCCESS) table.insert(qstr(field.key), qstr(text));
    }
    return table;
}

// Installs the interface languages: stores the list, settles the language code (the
// stored one when a language has it, otherwise "en") and makes its words the text table.
bool installLanguages(StorageRepository* storage, simdjson::dom::element languages)
{
    simdjson::dom::array list;
    if (languages.get_array().get(list) != simdjson::SUCCESS) return false;
    // The objects are views into the document loadData parsed and keeps alive for the whole call,
    // so they stay usable below.
    std::vector<simdjson::dom::object> copied;
    std::string text = "[";
    for (auto element : list) {
        simdjson::dom::object language;
        // One element that is not an object rejects the whole list before anything is saved,
        // leaving the stored languages and the current texts untouched.
        if (element.get_object().get(language) != simdjson::SUCCESS) return false;
        if (!copied.empty()) text += ',';
        text += simdjson::minify(language);
        copied.push_back(language);
    }
    text += ']';
    // A cache of the backend's list: a failed save is logged by the storage service, and
    // the next start reads the list from the backend again.
    storage->saveCoreData(QStringLiteral("languages"), qstr(text));

    QString code = storage->getCoreData(QStringLiteral("language-code")).toLower();
    // The stored code counts only if some language in the list carries it (case-insensitively):
    // stored "FR" with languages "en" and "de" becomes "en", and "en" is written back so the next
    // start agrees.
    bool known = false;
    for (const auto& language : copied)
        if (!code.isEmpty() && languageCodeOf(language).toLower() == code) known = true;
    if (!known) {
        code = QStringLiteral("en");
        storage->saveCoreData(QStringLiteral("language-code"), code);
    }
    languageCode = code;
    // The first language whose code matches supplies the text table; code is never empty here,
    // being either a matched stored code or "en".
    for (const auto& language : copied) {
        if (languageCodeOf(language).toLower() == code) {
            LanguageStrings::replace(wordsOf(language));
            return true;
        }
    }
    // No language has the code: the built-in English texts stand.
    LanguageStrings::clear();
    return true;
}

// All or nothing: one element that is not an object, or that PlayListModel::fromJson rejects,
// discards the whole list, so loadData neither stores nor shows a partial list.
std::optional<PlayListList> playlistsOf(simdjson::dom::element urls)
{
    simdjson::dom::array list;
    if (urls.get_array().get(list) != simdjson::SUCCESS) return std::nullopt;
    PlayListList models;
    for (auto element : list) {
        auto map = objectOf(element);
        if (!map) return std::nullopt;
        auto model = PlayListModel::fromJson(*map);
        if (!model) return std::nullopt;
        models.append(*model);
    }
    return models;
}

}  // namespace

// A null gateway is replaced before backend_ is built, and gateway_ is declared before backend_,
// so the BackendClient always receives a gateway.
PlaylistRepository::PlaylistRepository(StorageRepository* storage, UtilRepository* util, DataEncodeRepository* encoder,
                                       net::NetworkGateway* gateway)
    : storage_(storage),
      util_(util),
      encoder_(encoder),
      gateway_(gateway ? gateway : &net::NetworkGateway::shared()),
      backend_(std::make_unique<BackendClient>(encoder, gateway_))
{}

PlaylistRepository::~PlaylistRepository() = default;

QCoro::Task<void> PlaylistRepository::load(UiContext context)
{
    auto reply = co_await backend_->post(QStringLiteral("authenticate"), BackendClient::authenticateFields(device_));
    std::optional<QByteArray> payload;
    if (reply) {
        auto doc = JsonDocument::parse(view(*reply));
        std::string_view envelope;
        // The reply must be a JSON object whose "data" is a string; the encoder's custom decoding
        // of that string is the payload.
        if (doc && doc->root().is_object() && doc->root()["data"].get_string().get(envelope) == simdjson::SUCCESS) {
            auto decoded = encoder_->customDecodeText(qstr(envelope));
            // The decoding result is an optional holding an optional; only with both levels set is
            // there a payload.
            if (decoded && decoded->has_value()) payload = **decoded;
        }
    }
    std::optional<JsonDocument> data;
    if (payload) {
        auto doc = JsonDocument::parse(view(*payload));
        if (doc && doc->root().is_object()) data = std::move(doc).value();
    }
    std::optional<QString> key, mac, synced;
    if (data) {
        const JsonMap map(data->root().get_object().value());
        key = stringMember(map, "device_key");
        mac = stringMember(map, "mac_address");
        synced = tavlo::rules::textOf(map.get("parent_synced"), QStringLiteral("0"));
    }
    // Either value being nullopt (no reply, an undecodable envelope, a payload that is not an
    // object, or a member stringMember rejects) sends the start to the offline path.
    if (!key || !mac) {
        co_await loadLocalContentsTask(context);
        co_return;
    }

    device_.key = *key;
    std::vector<QCoro::Task<SaveResult>> saves;
    saves.push_back(storage_->saveCoreData(QStringLiteral("device-key"), device_.key));
    device_.macAddress = *mac;
    saves.push_back(storage_->saveCoreData(QStringLiteral("mac-address"), device_.macAddress));
    // reportIfNotSaved does not suspend, so load goes on without waiting for the two saves.
    reportIfNotSaved(allSaved(std::move(saves)));
    // parent_synced defaults to "0"; anything other than "1" sends the current lock code as the
    // PIN before the data is loaded.
    if (*synced != QLatin1String("1")) co_await updatePin(util_->getLockCode());
    co_await loadData(context, false, *payload);
}

void PlaylistRepository::loadLocalContents(UiContext context)
{
    // Runs on by itself: a task that is dropped keeps going.
    auto task = loadLocalContentsTask(context);
    Q_UNUSED(task);
}

QCoro::Task<void> PlaylistRepository::loadLocalContentsTask(UiContext context)
{
    // Saved playlists make the offline path usable: the saved device key and MAC address are
    // restored, and loadData reads everything from storage and ignores the "{}" data.
    if (!storage_->getCoreData(QStringLiteral("playlists")).isEmpty()) {
        device_.key = storage_->getCoreData(QStringLiteral("device-key"));
        device_.macAddress = storage_->getCoreData(QStringLiteral("mac-address"));
        co_await loadData(context, true, QByteArrayLiteral("{}"));
        co_return;
    }
    // Nothing saved: each failed load comes back here, so the counter goes 0→1→2 over two retries
    // and the third failure emits backendUnreachable; the reset gives a later load a fresh count.
    if (retryCounter_ == 2) {
        retryCounter_ = 0;
        emit events_->backendUnreachable();
        co_return;
    }
    ++retryCounter_;
    co_await load(context);
}

void PlaylistRepository::reportIfNotSaved(QCoro::Task<SaveResult> saving)
{
    // Runs on by itself; the events object lives as long as the service.
    auto task = [](QCoro::Task<SaveResult> saving, QPointer<PlaylistFlowEvents> events) -> QCoro::Task<void> {
        const SaveResult saved = co_await saving;
        if (!saved && events) emit events->notSaved(saved.error);
    }(std::move(saving), events_.get());
    Q_UNUSED(task);
}

QCoro::Task<void> PlaylistRepository::loadData(UiContext context, bool isFromLocal, QByteArray data)
{
    // The documents must outlive the elements taken from them.
    std::optional<JsonDocument> dataDoc, languagesDoc, urlsDoc;
    std::optional<simdjson::dom::element> languages, urls;
    if (isFromLocal) {
        const QString storedLanguages = storage_->getCoreData(QStringLiteral("languages"));
        if (!storedLanguages.isEmpty()) {
            auto doc = JsonDocument::parse(storedLanguages.toStdString());
            if (doc) {
                languagesDoc = std::move(doc).value();
                languages = languagesDoc->root();
            }
        }
        const QString storedPlaylists = storage_->getCoreData(QStringLiteral("playlists"));
        if (!storedPlaylists.isEmpty()) {
            auto doc = JsonDocument::parse(storedPlaylists.toStdString());
            // Saved playlists that do not parse end the path here, with no selection and no event.
            if (!doc) co_return;
            urlsDoc = std::move(doc).value();
            urls = urlsDoc->root();
        }
    } else {
        auto doc = JsonDocument::parse(view(data));
        // Backend data that is not a JSON object likewise ends the path without a selection or an
        // event.
        if (!doc || !doc->root().is_object()) co_return;
        dataDoc = std::move(doc).value();
        languages = member(dataDoc->root(), "languages");
        urls = member(dataDoc->root(), "urls");
    }

    // A language list that cannot be read leaves the built-in English texts in place.
    if (languages) installLanguages(storage_, *languages);

    if (!urls) co_return;
    auto models = playlistsOf(*urls);
    if (!models) co_return;
    // Only a list that was read completely is saved (in compact form) and handed to the playlist
    // state.
    reportIfNotSaved(storage_->saveCoreData(QStringLiteral("playlists"), qstr(simdjson::minify(*urls))));
    if (context.playlists) context.playlists->updatePlayList(*models);
    co_await QCoro::sleepFor(50ms);
    // An empty id makes select take the recent playlist; fromSplash true makes it end with
    // readyForHome.
    co_await select(context, QString(), true);
}
