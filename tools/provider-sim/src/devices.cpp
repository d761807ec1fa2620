/*
 * Keeps devices in memory, keyed by device id, under one mutex. Each device has a MAC address and
 * key derived from its id, a PIN state and playlists. authenticate returns a copy of an existing
 * device or creates one with the default playlists. savePlaylist, deletePlaylist and updatePin
 * change a device after checking its id or MAC, and put rebuilds a device from control JSON.
 * Playlist ids come from one counter shared by every device and reset only by clear. The private
 * helpers makePlaylist, byMac and create take no lock themselves and are called only while mutex_
 * is held.
 */
#include "devices.h"

#include <cstdio>

#include "json.h"
#include "rng.h"

namespace provsim {

namespace {

// Gives "xc" when the URL contains both "username=" and "password=" or contains "/playlist/",
// otherwise "general"; for example ".../get.php?username=a&password=b" is xc.
std::string typeFromUrl(const std::string& url)
{
    bool xc = (url.find("username=") != std::string::npos && url.find("password=") != std::string::npos) ||
              url.find("/playlist/") != std::string::npos;
    return xc ? "xc" : "general";
}

// Accepts 1 to 18 ASCII digits only; 18 nines is still below the int64 maximum, so the
// accumulation cannot overflow. Signs, spaces and empty text give nullopt.
std::optional<int64_t> parseId(const std::string& text)
{
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

DeviceStore::DeviceStore(uint64_t seed, std::vector<PlaylistSpec> defaults, bool startSynced)
    : seed_(seed), defaults_(std::move(defaults)), startSynced_(startSynced)
{}

// Consumes the next id from the shared counter, so the caller must hold mutex_; an empty type is
// inferred from the URL.
Playlist DeviceStore::makePlaylist(const PlaylistSpec& given)
{
    Playlist p;
    p.id = nextPlaylistId_++;
    p.name = given.name;
    p.url = given.url;
    p.type = given.type.empty() ? typeFromUrl(given.url) : given.type;
    p.isProtected = given.isProtected;
    return p;
}

// Linear scan returning the first device with that MAC; the pointer stays valid only while the
// lock is held and the entry is not erased.
Device* DeviceStore::byMac(const std::string& mac)
{
    for (auto& [id, d] : devices_) {
        if (d.macAddress == mac) return &d;
    }
    return nullptr;
}

// The caller must hold mutex_ and make sure deviceId is absent, because emplace would keep an
// existing entry and drop the new one. authenticate checks for absence first and put erases the
// old entry first.
Device& DeviceStore::create(const std::string& deviceId)
{
    Device d;
    d.deviceId = deviceId;
    // MAC address and device key come from the id, so a device keeps them across
    // simulator runs; a clash with another device moves on to the next candidate.
    for (uint64_t attempt = 0;; ++attempt) {
        // Each attempt hashes seed, id and attempt number. The low 32 bits fill the last four MAC
        // bytes, and bits 32 to 63 modulo one million give a zero-padded six-digit key, so 42
        // becomes "000042".
        uint64_t h = hashOf(seed_, hashText(deviceId), attempt);
        char mac[32];
        std::snprintf(mac, sizeof mac, "aa:bb:%02x:%02x:%02x:%02x", unsigned(h & 0xFF), unsigned((h >> 8) & 0xFF),
                      unsigned((h >> 16) & 0xFF), unsigned((h >> 24) & 0xFF));
        char key[16];
        std::snprintf(key, sizeof key, "%06u", unsigned((h >> 32) % 1000000));
        bool clash = false;
        for (const auto& [id, other] : devices_) {
            if (other.macAddress == mac || other.deviceKey == key) clash = true;
        }
        if (!clash) {
            d.macAddress = mac;
            d.deviceKey = key;
            break;
        }
    }
    d.parentSynced = startSynced_;
    for (const auto& given : defaults_) d.playlists.push_back(makePlaylist(given));
    auto [it, inserted] = devices_.emplace(deviceId, std::move(d));
    return it->second;
}

// The first call for an id creates the device; every call returns a copy, so callers cannot change
// the stored device through it.
Device DeviceStore::authenticate(const std::string& deviceId)
{
    std::lock_guard lock(mutex_);
    auto it = devices_.find(deviceId);
    if (it != devices_.end()) return it->second;
    return create(deviceId);
}

// Checks run in order: unknown device gives 404, wrong MAC gives 403, then an empty name, empty
// URL or type other than empty, general or xc gives 422. An empty playlistId adds a new
// unprotected playlist. Otherwise the matching playlist is updated unless it is protected, and a
// non-numeric id falls through to "Playlist not found".
DeviceOutcome DeviceStore::savePlaylist(const std::string& deviceId, const std::string& mac,
                                        const std::string& playlistId, const std::string& name, const std::string& url,
                                        const std::string& type)
{
    std::lock_guard lock(mutex_);
    auto it = devices_.find(deviceId);
    if (it == devices_.end()) return {404, "Device not found", std::nullopt};
    Device& d = it->second;
    if (d.macAddress != mac) return {403, "MAC address does not match this device", std::nullopt};
    if (name.empty()) return {422, "playlist_name is required", std::nullopt};
    if (url.empty()) return {422, "playlist_url is required", std::nullopt};
    if (!type.empty() && type != "general" && type != "xc") return {422, "Unknown playlist_type", std::nullopt};
    if (playlistId.empty()) {
        Playlist p = makePlaylist({name, url, false, type});
        d.playlists.push_back(p);
        return {200, "Playlist added", p};
    }
    auto id = parseId(playlistId);
    for (auto& p : d.playlists) {
        if (id && p.id == *id) {
            if (p.isProtected) return {403, "Playlist is protected", std::nullopt};
            p.name = name;
            p.url = url;
            p.type = type.empty() ? typeFromUrl(url) : type;
            return {200, "Playlist updated", p};
        }
    }
    return {404, "Playlist not found", std::nullopt};
}

// Uses the same device and MAC checks as savePlaylist; the removed playlist is copied before erase
// and returned at once, so the invalidated iterator is never used.
DeviceOutcome DeviceStore::deletePlaylist(const std::string& deviceId, const std::string& mac,
                                          const std::string& playlistId)
{
    std::lock_guard lock(mutex_);
    auto it = devices_.find(deviceId);
    if (it == devices_.end()) return {404, "Device not found", std::nullopt};
    Device& d = it->second;
    if (d.macAddress != mac) return {403, "MAC address does not match this device", std::nullopt};
    auto id = parseId(playlistId);
    for (auto p = d.playlists.begin(); p != d.playlists.end(); ++p) {
        if (id && p->id == *id) {
            Playlist removed = *p;
            d.playlists.erase(p);
            return {200, "Playlist deleted", removed};
        }
    }
    return {404, "Playlist not found", std::nullopt};
}

// Locates the device by MAC alone rather than by device id, and setting a PIN also marks the
// device parent-synced.
DeviceOutcome DeviceStore::updatePin(const std::string& mac, const std::string& pin)
{
    std::lock_guard lock(mutex_);
    Device* d = byMac(mac);
    if (!d) return {404, "Device not found", std::nullopt};
    if (pin.empty()) return {422, "parent_control is required", std::nullopt};
    d->pin = pin;
    d->parentSynced = true;
    return {200, "Parent control updated", std::nullopt};
}

// Every playlist is checked before the lock is taken, so a bad body changes nothing. The old
// device is then erased and recreated, which derives its MAC and key again and gives it the
// default playlists. A "playlists" member, even an empty list, replaces those defaults with fresh
// ids. MAC and key are overridden only by non-empty strings.
std::string DeviceStore::put(const JsonValue& given, Device* out)
{
    if (!given.isObject()) return "a device must be a JSON object";
    const JsonValue* id = given.find("device_id");
    if (!id || !id->isString() || id->asString().empty()) return "device_id (text) is required";
    std::vector<PlaylistSpec> lists;
    const JsonValue* pl = given.find("playlists");
    if (pl) {
        if (!pl->isArray()) return "playlists must be a list";
        for (const auto& item : pl->items()) {
            const JsonValue* name = item.find("name");
            const JsonValue* url = item.find("url");
            if (!name || !url || !name->isString() || !url->isString()) return "each playlist needs name and url texts";
            // is_protected counts as true when it is a boolean true or when its textOf is "1";
            // anything else leaves it false.
            PlaylistSpec s{name->asString(), url->asString(), false, {}};
            if (const JsonValue* p = item.find("is_protected"))
                s.isProtected = p->isBool() ? p->asBool() : p->textOf() == "1";
            if (const JsonValue* t = item.find("type"); t && t->isString()) s.type = t->asString();
            lists.push_back(std::move(s));
        }
    }
    std::lock_guard lock(mutex_);
    devices_.erase(id->asString());
    Device& d = create(id->asString());
    if (pl) {
        d.playlists.clear();
        for (const auto& s : lists) d.playlists.push_back(makePlaylist(s));
    }
    if (const JsonValue* v = given.find("parent_synced"))
        d.parentSynced = v->isBool() ? v->asBool() : v->textOf() == "1";
    if (const JsonValue* v = given.find("pin"); v && v->isString()) d.pin = v->asString();
    if (const JsonValue* v = given.find("mac_address"); v && v->isString() && !v->asString().empty()) {
        d.macAddress = v->asString();
    }
    if (const JsonValue* v = given.find("device_key"); v && v->isString() && !v->asString().empty()) {
        d.deviceKey = v->asString();
    }
    if (out) *out = d;
    return {};
}

std::optional<Device> DeviceStore::find(const std::string& deviceId) const
{
    std::lock_guard lock(mutex_);
    auto it = devices_.find(deviceId);
    if (it == devices_.end()) return std::nullopt;
    return it->second;
}

std::vector<Device> DeviceStore::all() const
{
    std::lock_guard lock(mutex_);
    std::vector<Device> out;
    for (const auto& [id, d] : devices_) out.push_back(d);
    return out;
}

// Also restarts playlist ids at 1, so ids handed out after a clear can repeat earlier ones.
void DeviceStore::clear()
{
    std::lock_guard lock(mutex_);
    devices_.clear();
    nextPlaylistId_ = 1;
}

// is_protected is written as 0 or 1 rather than a boolean, while writeDevice writes parent_synced
// as a boolean.
void DeviceStore::writePlaylist(JsonWriter& w, const Playlist& p)
{
    w.beginObject();
    w.member("id", p.id).member("name", p.name).member("url", p.url);
    w.member("is_protected", p.isProtected ? 1 : 0).member("playlist_type", p.type);
    w.endObject();
}

void DeviceStore::writeDevice(JsonWriter& w, const Device& d)
{
    w.beginObject();
    w.member("device_id", d.deviceId).member("mac_address", d.macAddress).member("device_key", d.deviceKey);
    w.member("parent_synced", d.parentSynced).member("pin", d.pin);
    w.key("playlists").beginArray();
    for (const auto& p : d.playlists) writePlaylist(w, p);
    w.endArray();
    w.endObject();
}

}  // namespace provsim
