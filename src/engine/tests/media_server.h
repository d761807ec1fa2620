#pragma once
#include <QString>
#include <QStringList>

#include <memory>

// A loopback HTTP server for the generated test media (scripts/make-media), so the
// engine opens real http addresses. Besides the files under /media/ it serves a few
// hostile replies: /garbage.ts (random bytes), /redirect-to-file (a redirect to a
// file: URL on this machine), /local-segments.m3u8 (an HLS playlist whose segments
// are file: URLs on this machine) and /hang.ts (never answers). /guarded/FILE serves a
// media file only with the guarded User-Agent, Referer and X-Token headers (403 otherwise).
class MediaServer {
public:
    static constexpr const char* kGuardedUserAgent = "Tavlo Test/1.0 (X11; Linux, like Gecko)";
    static constexpr const char* kGuardedReferer = "http://ref.example/a,b?c=d";
    static constexpr const char* kGuardedToken = "t,1;x=\"y\"";

    explicit MediaServer(QString mediaDir);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // Listens on 127.0.0.1 on a free port. False when that failed.
    bool start();
    void stop();
    QString url(const QString& path) const;

    // TAVLO_MEDIA_DIR, else the build tree's media folder; "" when clip.mp4, clip.ts
    // or hls/index.m3u8 is missing there.
    static QString findMediaDir();
    // Every /guarded/ request so far: "PATH ua=… referer=… token=…".
    QStringList guardedRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
