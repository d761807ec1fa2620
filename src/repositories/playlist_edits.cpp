// The device's settings kept by the backend: playlist edits and deletions (the stored list
// follows each answer) and the parental-control PIN.
#include "repositories/playlist_repository.h"

#include "models/json_map.h"
#include "models/playlist_model.h"
#include "models/reading_rules.h"
#include "repositories/playlist_reading.h"
#include "repositories/storage_repository.h"

using namespace std::chrono_literals;
using tavlo::JsonDocument;
using tavlo::JsonMap;
using tavlo::JsonValue;
using namespace playlist_detail;

namespace {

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

}  // namespace

QCoro::Task<bool> PlaylistRepository::editPlaylist(UiContext context, QString playlistId, QString name, QString url,
                                                   QString type)
{
    auto reply = co_await backend_->post(QStringLiteral("/playlists"),
                                         BackendClient::savePlaylistFields(device_, playlistId, name, url, type));
    if (!reply) co_return false;
    auto doc = JsonDocument::parse(view(*reply));
    if (!doc) co_return false;
    const auto map = objectOf(doc->root());
    if (!map) co_return false;
    auto model = PlayListModel::fromJson(*map);
    if (!model) co_return false;
    // The stored list follows the backend's answer at once, so a start without the backend
    // shows the playlists as they are now (also a first one added on a device that had none).
    storePlaylists(changedPlaylistList(storage_->getCoreData(QStringLiteral("playlists")),
                                       playlistId.isEmpty() ? (*model)->id : playlistId,
                                       simdjson::minify(doc->root())));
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
    auto reply = co_await backend_->post(QStringLiteral("/playlists/delete"),
                                         BackendClient::deletePlaylistFields(device_, playlistId));
    if (!reply) co_return false;
    auto doc = JsonDocument::parse(view(*reply));
    if (!doc || !doc->root().is_object()) co_return false;
    bool status = false;
    if (doc->root()["status"].get_bool().get(status) != simdjson::SUCCESS || !status) co_return false;

    co_await storage_->closeDataStorage(playlistId);
    storePlaylists(changedPlaylistList(storage_->getCoreData(QStringLiteral("playlists")), playlistId, {}));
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

void PlaylistRepository::storePlaylists(const QString& json)
{
    reportIfNotSaved(storage_->saveCoreData(QStringLiteral("playlists"), json));
}

QCoro::Task<bool> PlaylistRepository::updatePin(QString pin)
{
    auto reply =
        co_await backend_->post(QStringLiteral("parent-control/update"), BackendClient::updatePinFields(device_, pin));
    co_return reply.ok();
}
