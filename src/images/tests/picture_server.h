#pragma once
#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A loopback HTTP server with pictures and bad answers, for the picture pipeline's tests
// and benchmark. Lives on the thread that makes it; the caller's event loop runs it.
//   /png/<w>x<h>/<name>    a PNG of that size (busy pixels, different per name)
//   /jpeg/<w>x<h>/<name>   the same as JPEG
//   /slowpng/<w>x<h>/<name>  the PNG, 300 ms after the request
//   /missing/...           404
//   /text/...              200 with an HTML page
//   /huge-declared/...     200 announcing 100 MiB, then zeros
//   /huge-streamed/...     200 without a length, zeros until the client leaves
//   /hang/...              takes the request and never answers
//   /trickle/...           headers, then one byte every 50 ms
//   /redirect/...?to=<address>   302 to the address
//   anything set with setBody()
class PictureServer : public QObject {
public:
    PictureServer();
    ~PictureServer() override;

    QString url(const QString& pathAndQuery) const;  // pathAndQuery starts with '/'
    quint16 port() const { return server_.serverPort(); }

    void setBody(const QString& path, const QByteArray& body, const QByteArray& contentType);

    int hits(const QString& path) const { return hits_.value(path); }  // by path, no query
    int totalHits() const { return total_; }
    QStringList targets() const { return targets_; }  // request targets as received
    // Connections that sent a request and are still open (idle connections a client keeps
    // for later requests are not counted).
    int requestsOpen() const { return open_; }

    static QByteArray png(QSize size, const QString& name);
    static QByteArray jpeg(QSize size, const QString& name, int quality = 85);
    static QImage picture(QSize size, const QString& name);

private:
    void accept();
    void serve(QTcpSocket* socket, const QByteArray& head);
    void stream(QTcpSocket* socket, qint64 remaining);

    QTcpServer server_;
    QHash<QString, int> hits_;
    QHash<QString, QPair<QByteArray, QByteArray>> bodies_;
    QHash<QString, QByteArray> made_;
    QStringList targets_;
    int total_ = 0;
    int open_ = 0;
};
