#include "repositories/playlist_repository.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QUrl>

#include <string>

#include "box_store/box_store.h"
#include "core/globals.h"
#include "models/json_map.h"
#include "models/playlist_model.h"
#include "models/reading_rules.h"
#include "repositories/data_encode_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"

using namespace std::chrono_literals;
using tavlo::JsonDocument;
using tavlo::JsonMap;
using tavlo::JsonValue;

namespace {

// A value kept between runs that could not be saved: the user is told, and the run goes on
// with the value in memory.
// The notice follows when the disk refuses the save; nothing waits for it.
void noticeIfNotSaved(const UiContext& context, QCoro::Task<SaveResult> saving)
{
    UtilRepository::noticeIfNotSaved(std::move(saving), context.dialogs);
}

QString qstr(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// A JSON string member as text; absent gives the fallback, any other type nullopt.
std::optional<QString> stringMember(const JsonMap& map, std::string_view key, const QString& fallback = QString())
{
    auto v = tavlo::rules::text(map.get(key), key, fallback);
    if (!v) return std::nullopt;
    return *v;
}

std::optional<JsonMap> objectOf(simdjson::dom::element element)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    return JsonMap(object);
}

std::optional<simdjson::dom::element> member(simdjson::dom::element object, std::string_view key)
{
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS || value.is_null()) return std::nullopt;
    return value;
}

// The text of a language's "code" (numbers become their text), lower-cased.
QString languageCodeOf(simdjson::dom::object language)
{
    simdjson::dom::element code;
    if (language.at_key("code").get(code) != simdjson::SUCCESS) return QString();
    return tavlo::rules::textOf(tavlo::jsonValueOf(code));
}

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
    std::vector<simdjson::dom::object> copied;
    std::string text = "[";
    for (auto element : list) {
        simdjson::dom::object language;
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
    bool known = false;
    for (const auto& language : copied)
        if (!code.isEmpty() && languageCodeOf(language).toLower() == code) known = true;
    if (!known) {
        code = QStringLiteral("en");
        storage->saveCoreData(QStringLiteral("language-code"), code);
    }
    languageCode = code;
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

// Query values as a web server reads them: "+" is a space, the rest percent-decoded.
QString decodeQueryPart(QString part)
{
    part.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(part.toUtf8());
}

QString encodeValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The stored playlist list ("playlists", the backend's "urls" array as JSON text) after one
// change: the element whose "id" is `id` replaced by `element` (JSON text of the backend's
// answer), or dropped when `element` is empty; an element not found is appended. Elements
// are kept as the backend sent them.
QString changedPlaylistList(const QString& stored, const QString& id, const std::string& element)
{
    std::vector<std::string> items;
    bool found = false;
    if (!stored.isEmpty()) {
        auto doc = JsonDocument::parse(stored.toStdString());
        simdjson::dom::array list;
        if (doc && doc->root().get_array().get(list) == simdjson::SUCCESS) {
            for (auto item : list) {
                simdjson::dom::object object;
                const bool isObject = item.get_object().get(object) == simdjson::SUCCESS;
                if (isObject && !id.isEmpty() && tavlo::rules::textOf(JsonMap(object).get("id")) == id) {
                    found = true;
                    if (!element.empty()) items.push_back(element);
                    continue;
                }
                items.push_back(simdjson::minify(item));
            }
        }
    }
    if (!found && !element.empty()) items.push_back(element);
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text += ',';
        text += items[i];
    }
    text += ']';
    return QString::fromStdString(text);
}

// Whether a playlist's data box holds a saved M3U text and no Xtream Codes lists (it was
// loaded as an M3U list). Only the keys are looked at: the copies run to megabytes.
bool hasSavedM3u(const std::shared_ptr<boxstore::Box>& box)
{
    if (!box) return false;
    bool m3u = false, xtream = false;
    for (const std::string& key : box->keys()) {
        if (key == "saved-m3u-data")
            m3u = true;
        else if (key == "saved-movie-categories" || key == "saved-channels")
            xtream = true;
    }
    return m3u && !xtream;
}

}  // namespace

std::optional<XtreamAccount> parseXtreamUrl(const QString& url)
{
    XtreamAccount account;
    if (url.contains(QLatin1String("username=")) && url.contains(QLatin1String("password="))) {
        const QUrl parsed(url);
        if (!parsed.isValid()) return std::nullopt;
        const QString scheme = parsed.scheme();
        QString host = parsed.host();
        if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
        account.server = scheme + QStringLiteral("://") + host;
        const int port = parsed.port();
        const int defaultPort = scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0    ? 80
                                : scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                                   : -1;
        if (port >= 0 && port != defaultPort) account.server += QLatin1Char(':') + QString::number(port);

        // Each distinct name with its first value, in the order the names first appear.
        QStringList names;
        QList<QString> values;
        const QString query = parsed.query(QUrl::FullyEncoded);
        for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            const QString name = decodeQueryPart(eq < 0 ? pair : pair.left(eq));
            const QString value = eq < 0 ? QString() : decodeQueryPart(pair.mid(eq + 1));
            if (names.contains(name)) continue;
            names.append(name);
            values.append(value);
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString lower = names[i].toLower();
            if (values[i].isEmpty()) continue;
            if (lower == QLatin1String("username"))
                account.username = values[i];
            else if (lower == QLatin1String("password"))
                account.password = values[i];
        }
        return account;
    }
    const qsizetype at = url.indexOf(QLatin1String("/playlist/"));
    if (at >= 0) {
        const QStringList pieces = url.mid(at + 10).split(QLatin1Char('/'));
        if (pieces.size() < 2) return std::nullopt;
        account.server = url.left(at);
        account.username = QUrl::fromPercentEncoding(pieces[0].toUtf8());
        account.password = QUrl::fromPercentEncoding(pieces[1].toUtf8());
    }
    return account;
}

QString buildPlayerApiUrl(const QString& server, const QString& username, const QString& password)
{
    return server + QStringLiteral("/player_api.php?username=") + encodeValue(username) + QStringLiteral("&password=") +
           encodeValue(password);
}

PlaylistRepository::PlaylistRepository(StorageRepository* storage, UtilRepository* util, DataEncodeRepository* encoder,
                                       net::NetworkGateway* gateway)
    : storage_(storage),
      util_(util),
      encoder_(encoder),
      gateway_(gateway ? gateway : &net::NetworkGateway::shared()),
      backend_(std::make_unique<BackendClient>(encoder, gateway_))
{
    exitApp = [] { QCoreApplication::exit(0); };
}

PlaylistRepository::~PlaylistRepository() = default;

QCoro::Task<void> PlaylistRepository::load(UiContext context)
{
    auto reply = co_await backend_->post(QStringLiteral("authenticate"), BackendClient::authenticateFields());
    std::optional<QByteArray> payload;
    if (reply) {
        auto doc = JsonDocument::parse(view(*reply));
        std::string_view envelope;
        if (doc && doc->root().is_object() && doc->root()["data"].get_string().get(envelope) == simdjson::SUCCESS) {
            auto decoded = encoder_->customDecodeText(qstr(envelope));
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
    if (!key || !mac) {
        co_await loadLocalContentsTask(context);
        co_return;
    }

    deviceKey = *key;
    std::vector<QCoro::Task<SaveResult>> saves;
    saves.push_back(storage_->saveCoreData(QStringLiteral("device-key"), deviceKey));
    macAddress = *mac;
    saves.push_back(storage_->saveCoreData(QStringLiteral("mac-address"), macAddress));
    noticeIfNotSaved(context, allSaved(std::move(saves)));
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
    if (!storage_->getCoreData(QStringLiteral("playlists")).isEmpty()) {
        deviceKey = storage_->getCoreData(QStringLiteral("device-key"));
        macAddress = storage_->getCoreData(QStringLiteral("mac-address"));
        co_await loadData(context, true, QByteArrayLiteral("{}"));
        co_return;
    }
    if (retryCounter_ == 2) {
        retryCounter_ = 0;
        showNoConnectAlert(context, [this, context] {
            auto task = load(context);
            Q_UNUSED(task);
        });
        co_return;
    }
    ++retryCounter_;
    co_await load(context);
}

void PlaylistRepository::showNoConnectAlert(const UiContext& context, std::function<void()> onReload)
{
    if (!context.dialogs) return;
    NoConnectionDialog dialog;
    dialog.message = UtilRepository::getText(
        QStringLiteral("no_api_response"),
        QStringLiteral("We are currently in the process of updating our server\nand will be back online shortly."));
    dialog.image = QStringLiteral("assets/images/image_connection.png");
    dialog.reloadLabel = UtilRepository::getText(QStringLiteral("reload"), QStringLiteral("Reload")).toUpper();
    dialog.exitLabel = UtilRepository::getText(QStringLiteral("exit"), QStringLiteral("Exit")).toUpper();
    dialog.onReload = std::move(onReload);
    dialog.onExit = exitApp;
    context.dialogs->showNoConnection(std::move(dialog));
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
            if (!doc) co_return;
            urlsDoc = std::move(doc).value();
            urls = urlsDoc->root();
        }
    } else {
        auto doc = JsonDocument::parse(view(data));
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
    noticeIfNotSaved(context, storage_->saveCoreData(QStringLiteral("playlists"), qstr(simdjson::minify(*urls))));
    if (context.playlists) context.playlists->updatePlayList(*models);
    co_await QCoro::sleepFor(50ms);
    co_await select(context, QString(), true);
}

QCoro::Task<void> PlaylistRepository::select(UiContext context, QString playlistId, bool fromSplash)
{
    if (!context.playlists) co_return;
    const PlayListList playlists = context.playlists->currentPlaylists();
    // A newer selection (or none at all) outdates any still loading.
    const quint64 ticket = ++selectGeneration_;
    if (playlists.isEmpty()) {
        // A device without playlists still reaches the home screen: with no catalogue
        // every section shows its no-content view, whose Change Playlist adds one.
        if (fromSplash) {
            if (context.content) context.content->clear();
            if (context.navigator) context.navigator->replaceAllWithHome();
        }
        co_return;
    }

    QString id = playlistId;
    if (id.isEmpty()) {
        const QString recent = storage_->getCoreData(QStringLiteral("recent-playlist-id"));
        id = recent.isEmpty() ? playlists.first()->id : recent;
    }
    PlayListPtr chosen = playlists.first();
    for (const PlayListPtr& playlist : playlists) {
        if (playlist->id == id) {
            chosen = playlist;
            break;
        }
    }
    storage_->saveCoreData(QStringLiteral("recent-playlist-id"), chosen->id);
    auto box = co_await storage_->openDataBox(chosen->id);
    if (ticket != selectGeneration_) co_return;
    if (!box) {
        // The playlist's saved data cannot be opened (damaged beyond recovery, no
        // permission, a full disk): the user chooses between going on with an empty cache
        // (the damaged files kept aside) and ending the program, instead of a splash
        // screen that never ends.
        showDamagedDataAlert(context, [this, context, id = chosen->id, fromSplash, ticket] {
            auto task = continueWithEmptyCache(context, id, fromSplash, ticket);
            Q_UNUSED(task);  // runs on by itself
        });
        co_return;
    }
    co_await continueSelect(context, chosen, std::move(box), fromSplash, ticket);
}

QCoro::Task<void> PlaylistRepository::continueWithEmptyCache(UiContext context, QString playlistId, bool fromSplash,
                                                             quint64 ticket)
{
    if (ticket != selectGeneration_ || !context.playlists) co_return;
    // Without any box the playlist still loads; nothing of it is kept then.
    auto box = co_await storage_->openDataBoxAfresh(playlistId);
    if (ticket != selectGeneration_) co_return;
    for (const PlayListPtr& playlist : context.playlists->currentPlaylists()) {
        if (playlist->id == playlistId) {
            co_await continueSelect(context, playlist, std::move(box), fromSplash, ticket);
            co_return;
        }
    }
}

void PlaylistRepository::showDamagedDataAlert(const UiContext& context, std::function<void()> onContinue)
{
    if (!context.dialogs) return;
    NoConnectionDialog dialog;
    dialog.message = UtilRepository::getText(
        QStringLiteral("playlist_data_damaged"),
        QStringLiteral("The saved data of this playlist cannot be opened.\nGo on with an empty cache? The damaged "
                       "file is kept aside."));
    dialog.image = QStringLiteral("assets/images/image_connection.png");
    dialog.reloadLabel = UtilRepository::getText(QStringLiteral("continue"), QStringLiteral("Continue")).toUpper();
    dialog.exitLabel = UtilRepository::getText(QStringLiteral("exit"), QStringLiteral("Exit")).toUpper();
    dialog.onReload = std::move(onContinue);
    dialog.onExit = exitApp;
    context.dialogs->showNoConnection(std::move(dialog));
}

QCoro::Task<void> PlaylistRepository::continueSelect(UiContext context, PlayListPtr chosen,
                                                     std::shared_ptr<boxstore::Box> box, bool fromSplash,
                                                     quint64 ticket)
{
    if (fromSplash) context.playlists->selectPlayList(context, chosen->id, true);

    PlaylistAccount account = co_await resolveAccount(chosen->url, box);
    // A selection made while this one logged in is the one that counts.
    if (ticket != selectGeneration_) co_return;
    const bool xtream = !account.isM3u;
    SessionPtr session = co_await storage_->startSession(chosen->id, std::move(box), std::move(account));
    if (ticket != selectGeneration_) co_return;
    // The new session replaces the previous one whole, at its holder and in the account
    // state (an M3U list has no account, so no expiry).
    if (context.session) context.session->replaceSession(session);
    if (context.user) {
        context.user->updateHasAccount(!session->isM3u());
        if (const std::optional<QString>& expDate = session->account().expDate) context.user->updateExpired(*expDate);
    }
    if (context.content) context.content->loadContents(xtream ? QString() : chosen->url);

    if (fromSplash) {
        co_await QCoro::sleepFor(homeDelay);
        if (context.navigator) context.navigator->replaceAllWithHome();
    }
}

QCoro::Task<PlaylistAccount> PlaylistRepository::resolveAccount(QString url, std::shared_ptr<boxstore::Box> box)
{
    const std::optional<XtreamAccount> parsed = parseXtreamUrl(url);
    // A URL that cannot be taken apart is no account: it must not reuse the previous
    // playlist's server and credentials, so it is loaded as an M3U list.
    const XtreamAccount values = parsed.value_or(XtreamAccount{});
    PlaylistAccount account;
    account.serverUrl = values.server;
    account.username = values.username;
    account.password = values.password;
    account.playerApiUrl = buildPlayerApiUrl(values.server, values.username, values.password);
    LoginResult login;
    if (parsed) login = co_await loginTo(account.playerApiUrl);
    // No answer from an Xtream Codes address: it is loaded as it was last time (its saved
    // lists), not as an M3U list that would find nothing saved.
    const bool keepXtream = login.unreachable && !values.server.isEmpty() && !hasSavedM3u(box);
    if (login.answer) {
        account.serverTimeOffset = login.answer->serverTimeOffset;
        account.expDate = login.answer->expDate;
    } else if (keepXtream) {
        account.serverTimeOffset = 0;
        account.loginUnreachable = true;
    } else {
        // The offset of the previous account must not shift this one's guide.
        account.serverTimeOffset = 0;
        account.isM3u = true;
        account.m3uUrl = url;
        account.loginRefused = login.refused;
        account.loginUnreachable = login.unreachable;
    }
    co_return account;
}

QCoro::Task<bool> PlaylistRepository::checkIsXtreme(UiContext context, QString url)
{
    const std::optional<XtreamAccount> account = parseXtreamUrl(url);
    const XtreamAccount values = account.value_or(XtreamAccount{});
    checkedApiUrl_ = buildPlayerApiUrl(values.server, values.username, values.password);
    if (!account) co_return false;
    co_return co_await login(context);
}

QCoro::Task<bool> PlaylistRepository::login(UiContext context)
{
    const LoginResult result = co_await loginTo(checkedApiUrl_);
    const std::optional<LoginAnswer>& answer = result.answer;
    if (!answer) co_return false;
    if (answer->expDate && context.user) context.user->updateExpired(*answer->expDate);
    co_return true;
}

QCoro::Task<PlaylistRepository::LoginResult> PlaylistRepository::loginTo(QString address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Only a web server can be an Xtream Codes server; never read local files.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return LoginResult{};

    net::Request request;
    request.kind = net::RequestKind::Login;
    request.url = url;
    request.limits = loginLimits;
    const net::Response reply = co_await gateway_->send(std::move(request));
    LoginResult failed;
    failed.unreachable = reply.failure == net::Failure::Connection || reply.failure == net::Failure::IdleTimeout ||
                         reply.failure == net::Failure::Deadline;
    // An Xtream Codes server refuses an account with its "user_info" alone ("auth": 0), or
    // with HTTP 401/403.
    failed.refused = reply.failure == net::Failure::HttpStatus && (reply.status == 401 || reply.status == 403);
    if (!reply.ok()) co_return failed;
    const QByteArray& body = reply.body;

    auto doc = JsonDocument::parse(view(body));
    if (!doc || !doc->root().is_object()) co_return LoginResult{};
    const auto userInfo = member(doc->root(), "user_info");
    const auto serverInfo = member(doc->root(), "server_info");
    if (userInfo && !serverInfo) {
        failed.refused = true;
        co_return failed;
    }
    if (userInfo && serverInfo) {
        if (const auto user = objectOf(*userInfo)) {
            const JsonValue auth = user->get("auth");
            if (!auth.isAbsent() && tavlo::rules::textOf(auth) == QLatin1String("0")) {
                failed.refused = true;
                co_return failed;
            }
        }
    }
    if (!userInfo || !serverInfo) co_return LoginResult{};
    const auto server = objectOf(*serverInfo);
    const auto user = objectOf(*userInfo);
    if (!server || !user) co_return LoginResult{};

    const JsonValue timeNowValue = server->get("time_now");
    if (!timeNowValue.isString()) co_return LoginResult{};
    const QString timeNow = tavlo::rules::textOf(timeNowValue);
    const QDateTime localTime = QDateTime::fromString(timeNow, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!localTime.isValid()) co_return LoginResult{};
    bool ok = false;
    const qint64 stamp = tavlo::rules::textOf(server->get("timestamp_now")).toLongLong(&ok);
    if (!ok) co_return LoginResult{};
    LoginAnswer answer;
    answer.serverTimeOffset = stamp - localTime.toSecsSinceEpoch();

    const JsonValue expDate = user->get("exp_date");
    if (!expDate.isAbsent()) {
        if (!expDate.isString()) co_return LoginResult{};
        answer.expDate = tavlo::rules::textOf(expDate);
    }
    LoginResult accepted;
    accepted.answer = answer;
    co_return accepted;
}

QCoro::Task<bool> PlaylistRepository::editPlaylist(UiContext context, QString playlistId, QString name, QString url,
                                                   QString type)
{
    auto reply = co_await backend_->post(QStringLiteral("/playlists"),
                                         BackendClient::savePlaylistFields(playlistId, name, url, type));
    if (!reply) co_return false;
    auto doc = JsonDocument::parse(view(*reply));
    if (!doc) co_return false;
    const auto map = objectOf(doc->root());
    if (!map) co_return false;
    auto model = PlayListModel::fromJson(*map);
    if (!model) co_return false;
    // The stored list follows the backend's answer at once, so a start without the backend
    // shows the playlists as they are now (also a first one added on a device that had none).
    storePlaylists(
        context, changedPlaylistList(storage_->getCoreData(QStringLiteral("playlists")),
                                     playlistId.isEmpty() ? (*model)->id : playlistId, simdjson::minify(doc->root())));
    if (!context.playlists) co_return true;

    PlayListList playlists = context.playlists->currentPlaylists();
    if (!playlistId.isEmpty()) {
        for (PlayListPtr& playlist : playlists) {
            if (playlist->id == playlistId) {
                playlist = *model;
                break;
            }
        }
        context.playlists->updatePlayList(playlists);
    } else {
        playlists.append(*model);
        context.playlists->updatePlayList(playlists);
        if (playlists.size() == 1) context.playlists->selectPlayList(context, (*model)->id, false);
    }
    co_return true;
}

QCoro::Task<bool> PlaylistRepository::deletePlaylist(UiContext context, QString playlistId)
{
    auto reply =
        co_await backend_->post(QStringLiteral("/playlists/delete"), BackendClient::deletePlaylistFields(playlistId));
    if (!reply) co_return false;
    auto doc = JsonDocument::parse(view(*reply));
    if (!doc || !doc->root().is_object()) co_return false;
    bool status = false;
    if (doc->root()["status"].get_bool().get(status) != simdjson::SUCCESS || !status) co_return false;

    co_await storage_->closeDataStorage(playlistId);
    storePlaylists(context, changedPlaylistList(storage_->getCoreData(QStringLiteral("playlists")), playlistId, {}));
    if (!context.playlists) co_return true;
    PlayListList playlists = context.playlists->currentPlaylists();
    qsizetype position = -1;
    for (qsizetype i = 0; i < playlists.size(); ++i) {
        if (playlists[i]->id == playlistId) {
            position = i;
            break;
        }
    }
    if (position >= 0 && context.playlists->selectedPlaylistId() == playlistId) {
        if (playlists.size() == 1) {
            if (context.content) context.content->clear();
        } else {
            const qsizetype neighbour = position == 0 ? 1 : position - 1;
            context.playlists->selectPlayList(context, playlists[neighbour]->id, false);
        }
    }
    if (position >= 0) playlists.removeAt(position);
    context.playlists->updatePlayList(playlists);
    co_return true;
}

void PlaylistRepository::storePlaylists(const UiContext& context, const QString& json)
{
    noticeIfNotSaved(context, storage_->saveCoreData(QStringLiteral("playlists"), json));
}

QCoro::Task<bool> PlaylistRepository::updatePin(QString pin)
{
    auto reply = co_await backend_->post(QStringLiteral("parent-control/update"), BackendClient::updatePinFields(pin));
    co_return reply.ok();
}
