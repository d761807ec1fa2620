#include "engine/tests/media_server.h"

#include <QDir>
#include <QFileInfo>
#include <httplib.h>

#include <QFile>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

struct MediaServer::Impl {
    QString mediaDir;
    httplib::Server server;
    std::thread thread;
    // 0 until bind_to_any_port succeeds; url() uses it as it stands.
    int port = 0;
    std::mutex mutex;
    std::condition_variable stopping;
    // Set by stop under mutex; the /hang.ts wait ends on it.
    bool stopped = false;
    QStringList guardedRequests;
};

MediaServer::MediaServer(QString mediaDir) : impl_(std::make_unique<Impl>())
{
    impl_->mediaDir = QDir(mediaDir).absolutePath();
}

MediaServer::~MediaServer()
{
    stop();
}

bool MediaServer::start()
{
    auto& server = impl_->server;
    const std::string dir = impl_->mediaDir.toStdString();
    // start reports false before anything is bound when the mount cannot be set.
    if (!server.set_mount_point("/media", dir)) return false;
    server.set_file_extension_and_mimetype_mapping("m3u8", "application/vnd.apple.mpegurl");
    server.set_file_extension_and_mimetype_mapping("ts", "video/mp2t");

    server.Get("/garbage.ts", [](const httplib::Request&, httplib::Response& res) {
        // Fixed seed: every request gets the same 256 KiB of bytes.
        std::mt19937 random(1234);
        std::string body(256 * 1024, '\0');
        for (char& c : body) c = static_cast<char>(random());
        res.set_content(body, "video/mp2t");
    });
    server.Get("/redirect-to-file", [dir](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        // A redirect that leaves HTTP for a file on this machine, built from the absolute media
        // path.
        res.set_header("Location", "file://" + dir + "/clip.ts");
    });
    server.Get("/local-segments.m3u8", [dir](const httplib::Request&, httplib::Response& res) {
        std::string body = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
        for (int i = 0; i < 6; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "seg%03d.ts", i);
            body += "#EXTINF:2.000000,\nfile://" + dir + "/hls/" + name + "\n";
        }
        body += "#EXT-X-ENDLIST\n";
        res.set_content(body, "application/vnd.apple.mpegurl");
    });

    // Media that only the right player gets: User-Agent, Referer and X-Token must be the
    // guarded values (commas and parentheses included), else 403. Every request is noted.
    server.Get(R"(/guarded/([A-Za-z0-9_./-]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string ua = req.get_header_value("User-Agent");
        const std::string referer = req.get_header_value("Referer");
        const std::string token = req.get_header_value("X-Token");
        {
            std::lock_guard lock(impl_->mutex);
            // Logged before the checks, so refused requests appear in guardedRequests() too.
            impl_->guardedRequests << QString::fromStdString(req.path + " ua=" + ua + " referer=" + referer +
                                                             " token=" + token);
        }
        const std::string file = req.matches[1];
        // A path containing ".." is refused with 403, just like a wrong header.
        if (ua != kGuardedUserAgent || referer != kGuardedReferer || token != kGuardedToken ||
            file.find("..") != std::string::npos) {
            res.status = 403;
            return;
        }
        QFile f(impl_->mediaDir + QLatin1Char('/') + QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const QByteArray body = f.readAll();
        // The size > 5 test needs a name before the suffix: "hls/index.m3u8" goes out as a
        // playlist, while "clip.ts" and any other file go out as video/mp2t.
        const bool playlist = file.size() > 5 && file.compare(file.size() - 5, 5, ".m3u8") == 0;
        res.set_content(body.toStdString(), playlist ? "application/vnd.apple.mpegurl" : "video/mp2t");
    });

    // Accepts the request and never answers (until the server stops).
    server.Get("/hang.ts", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(impl_->mutex);
        // The predicate is checked first, so a request that arrives after stop returns at once;
        // otherwise it waits up to 30 s.
        impl_->stopping.wait_for(lock, std::chrono::seconds(30), [this] { return impl_->stopped; });
        res.status = 503;
    });

    impl_->port = server.bind_to_any_port("127.0.0.1");
    // bind_to_any_port gives a non-positive port on failure, and then no thread is started.
    if (impl_->port <= 0) return false;
    // Blocks until server.stop().
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    return true;
}

QStringList MediaServer::guardedRequests() const
{
    std::lock_guard lock(impl_->mutex);
    // A copy taken under the lock, because handlers append to the list from the server's threads.
    return impl_->guardedRequests;
}

void MediaServer::stop()
{
    // Not joinable when start never launched the thread or stop already ran, so the destructor's
    // call after an explicit stop does nothing.
    if (!impl_->thread.joinable()) return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopped = true;
    }
    // Wake /hang.ts first so its handler returns; then stop the listen loop and join.
    impl_->stopping.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

QString MediaServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(impl_->port).arg(path.startsWith('/') ? path.mid(1) : path);
}

QString MediaServer::findMediaDir()
{
    QString dir = qEnvironmentVariable("TAVLO_MEDIA_DIR");
    if (dir.isEmpty()) dir = QStringLiteral(TAVLO_DEFAULT_MEDIA_DIR);
    const QDir media(dir);
    for (const char* file : {"clip.mp4", "clip.ts", "hls/index.m3u8"}) {
        // Any one missing file makes the whole result empty.
        if (!QFileInfo::exists(media.filePath(QLatin1String(file)))) return {};
    }
    return media.absolutePath();
}
