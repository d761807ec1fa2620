// What the device backend remembers: per device id its MAC address, device key,
// playlists and parental-control state.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace provsim {

class JsonValue;
class JsonWriter;

struct PlaylistSpec {
    std::string name;
    std::string url;
    bool isProtected = false;
    std::string type;  // "xc" or "general"; empty: told from the URL
};

struct Playlist {
    int64_t id = 0;
    std::string name;
    std::string url;
    std::string type;
    bool isProtected = false;
};

struct Device {
    std::string deviceId;
    std::string macAddress;
    std::string deviceKey;
    std::string pin;  // the last PIN the device reported
    bool parentSynced = false;
    std::vector<Playlist> playlists;
};

// Result of a change asked by a device: HTTP status, message, and the playlist.
struct DeviceOutcome {
    int status = 200;
    std::string message;
    std::optional<Playlist> playlist;
};

class DeviceStore {
public:
    DeviceStore(uint64_t seed, std::vector<PlaylistSpec> defaults, bool startSynced);

    // The device, created with the default playlists on first contact.
    Device authenticate(const std::string& deviceId);
    DeviceOutcome savePlaylist(const std::string& deviceId, const std::string& mac, const std::string& playlistId,
                               const std::string& name, const std::string& url, const std::string& type);
    DeviceOutcome deletePlaylist(const std::string& deviceId, const std::string& mac, const std::string& playlistId);
    DeviceOutcome updatePin(const std::string& mac, const std::string& pin);

    // Control API: create or replace a device from a JSON description; error text on failure.
    std::string put(const JsonValue& given, Device* out);
    std::optional<Device> find(const std::string& deviceId) const;
    std::vector<Device> all() const;
    void clear();

    static void writePlaylist(JsonWriter& w, const Playlist& p);
    static void writeDevice(JsonWriter& w, const Device& d);

private:
    Device& create(const std::string& deviceId);
    Device* byMac(const std::string& mac);
    Playlist makePlaylist(const PlaylistSpec& given);

    mutable std::mutex mutex_;
    uint64_t seed_;
    std::vector<PlaylistSpec> defaults_;
    bool startSynced_;
    std::map<std::string, Device> devices_;
    int64_t nextPlaylistId_ = 1;
};

}  // namespace provsim
