// What every API surface of the simulator shares: the options, the generated
// catalogue, devices, faults, the request log, the interruptible waits, the
// server's address and the caches of built replies and media files.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "catalog.h"
#include "control.h"
#include "devices.h"
#include "envelope.h"
#include "replies.h"
#include "reply.h"
#include "server_options.h"

namespace provsim {

struct SimState {
    explicit SimState(ServerOptions o) : opt(std::move(o)), catalog(opt.catalog), envelope(opt.alphabet) {}

    ServerOptions opt;
    Catalog catalog;
    Envelope envelope;
    std::unique_ptr<DeviceStore> devices;
    FaultTable faults;
    RequestLog log;
    Waiter waiter;

    // Known once the port is bound.
    int port = 0;
    std::string host;
    std::string base;  // "http://127.0.0.1:PORT"
    Links links;
    std::string languages;  // the backend's language list, serialized once

    // A reply built once per key and kept (big lists, the M3U export).
    template <typename Make>
    Body cached(const std::string& key, Make make)
    {
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard lock(cacheMutex_);
            auto& s = cache_[key];
            if (!s) s = std::make_shared<Slot>();
            slot = s;
        }
        std::call_once(slot->once, [&] { slot->value = makeBody(make()); });
        return slot->value;
    }

    // A file of the media folder, read once and kept; null when there is none.
    Body mediaFile(const std::string& rel);
    // A media file as a reply: byte ranges honoured; 404 when it is missing.
    Reply fileReply(const std::string& rel);

    bool credentialsOk(const std::string& user, const std::string& pass) const
    {
        return user == opt.username && pass == opt.password;
    }
    // Fills "{base}", "{user}" and "{pass}" in a playlist address.
    std::string expand(const std::string& url) const;

private:
    struct Slot {
        std::once_flag once;
        Body value;
    };
    std::mutex cacheMutex_;
    std::map<std::string, std::shared_ptr<Slot>> cache_;
    std::mutex fileMutex_;
    std::map<std::string, Body> files_;
};

}  // namespace provsim
