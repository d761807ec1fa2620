// Device backend: the envelope-wrapped calls the player makes at start-up and from
// its settings (authentication, playlists, parental PIN).
#include <optional>
#include <string>

#include "json.h"
#include "surfaces.h"

namespace provsim {

// Strips trailing slashes from the configured API base, requires the path to start with that
// prefix, then drops every leading or repeated slash in the rest. Only the four known call names
// are returned; anything else gives nullopt. Example: base "/api/" becomes "/api", so
// "/api//playlists" leaves "//playlists", which cleans to "playlists".
std::optional<std::string> BackendApi::callOf(const std::string& path) const
{
    std::string prefix = s_.opt.apiBase;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string rest = path.substr(prefix.size());
    // The player joins its base and the call's path as they are, so a base with a
    // trailing slash yields "//playlists"; accept every such joining.
    std::string clean;
    for (char c : rest) {
        // A slash is kept only after some other character, so "a//b" becomes "a/b" and leading
        // slashes vanish. A trailing slash survives, so "playlists/" does not match.
        if (c == '/' && (clean.empty() || clean.back() == '/')) continue;
        clean.push_back(c);
    }
    if (clean == "authenticate" || clean == "playlists" || clean == "playlists/delete" ||
        clean == "parent-control/update") {
        return clean;
    }
    return std::nullopt;
}

// Unwraps the request in layers: the body must be a JSON object with a string "data" member, that
// string must decode through the envelope, and the decoded text must itself be a JSON object. Each
// failed layer sets note.note and answers 400.
Reply BackendApi::handle(const std::string& call, const httplib::Request& req, Note& note)
{
    auto body = parseJson(req.body);
    if (!body.value || !body.value->isObject()) {
        note.note = "request body is not a JSON object";
        return backendError(400, "Request body must be a JSON object");
    }
    const JsonValue* data = body.value->find("data");
    if (!data || !data->isString()) {
        note.note = "no data member";
        return backendError(400, "data is required");
    }
    auto decoded = s_.envelope.decode(data->asString());
    if (!decoded.text) {
        note.note = decoded.error;
        return backendError(400, "Invalid payload: " + decoded.error);
    }
    auto fields = parseJson(*decoded.text);
    if (!fields.value || !fields.value->isObject()) {
        note.note = "payload is not a JSON object";
        return backendError(400, "Invalid payload: not a JSON object");
    }
    note.envelope = toJson(*fields.value);
    // Absent members read as an empty string, so the store methods below receive "" rather than a
    // missing value.
    auto field = [&](std::string_view name) {
        const JsonValue* v = fields.value->find(name);
        return v ? v->textOf() : std::string();
    };
    // The device id travels Base64-encoded; an undecodable or empty result counts as no id.
    auto deviceId = [&]() -> std::optional<std::string> {
        auto id = base64Decode(field("app_device_id"));
        if (!id || id->empty()) return std::nullopt;
        return id;
    };

    if (call == "authenticate") {
        auto id = deviceId();
        if (!id) {
            note.note = "app_device_id missing or not Base64";
            return backendError(400, "app_device_id is required");
        }
        // The reply is built as inner JSON, sealed with the envelope and sent as {"data": ...},
        // mirroring the request. parent_synced goes out as the string "1" or "0", not as a
        // boolean.
        Device d = s_.devices->authenticate(*id);
        std::string inner;
        JsonWriter w(inner);
        w.beginObject();
        w.member("device_key", d.deviceKey).member("mac_address", d.macAddress);
        w.member("parent_synced", d.parentSynced ? "1" : "0");
        w.member("app_type", field("app_type")).member("is_trial", 0).member("expire_date", "2031-01-01");
        w.key("languages").raw(s_.languages);
        w.key("urls").beginArray();
        for (const auto& p : d.playlists) DeviceStore::writePlaylist(w, p);
        w.endArray();
        w.endObject();
        auto wrapped = s_.envelope.encode(inner);
        // Only an envelope encoding failure gives 500; every other failure here answers 400.
        if (!wrapped.text) return backendError(500, wrapped.error);
        std::string out;
        JsonWriter o(out);
        o.beginObject().member("data", *wrapped.text).endObject();
        return jsonReply(std::move(out));
    }

    // The PIN update is keyed by mac_address alone, which is why it is handled before the
    // device-id check below.
    if (call == "parent-control/update") {
        auto r = s_.devices->updatePin(field("mac_address"), field("parent_control"));
        if (r.status != 200) return backendError(r.status, r.message);
        std::string out;
        JsonWriter w(out);
        w.beginObject().member("status", true).member("message", r.message).endObject();
        return jsonReply(std::move(out));
    }

    // Every call past this point needs a decoded device id. Whatever is not "playlists" falls
    // through to the delete branch.
    auto id = deviceId();
    if (!id) {
        note.note = "app_device_id missing or not Base64";
        return backendError(400, "app_device_id is required");
    }
    if (call == "playlists") {
        auto r = s_.devices->savePlaylist(*id, field("mac_address"), field("playlist_id"), field("playlist_name"),
                                          field("playlist_url"), field("playlist_type"));
        if (r.status != 200) return backendError(r.status, r.message);
        std::string out;
        JsonWriter w(out);
        // The saved playlist is returned as a bare JSON object, without the envelope wrapping used
        // for authenticate.
        DeviceStore::writePlaylist(w, *r.playlist);
        return jsonReply(std::move(out));
    }
    // playlists/delete
    auto r = s_.devices->deletePlaylist(*id, field("mac_address"), field("playlist_id"));
    if (r.status != 200) return backendError(r.status, r.message);
    std::string out;
    JsonWriter w(out);
    w.beginObject().member("status", true).member("message", r.message).endObject();
    return jsonReply(std::move(out));
}

}  // namespace provsim
