/*
 * A loopback HTTP server for tests that answers one request per connection. accept() buffers each
 * connection's bytes until the blank line that ends the headers. serve() then reads the target
 * from the request line, records it in the counters, and chooses a reply by the path's first
 * segment or by a body set with setBody(). Most replies are written and the connection is closed.
 * stream() and the trickle timer keep writing for as long as the socket lives. Generated pictures
 * are kept per path, so a repeated request gets identical bytes.
 */
#include "images/tests/picture_server.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

PictureServer::PictureServer()
{
    connect(&server_, &QTcpServer::newConnection, this, &PictureServer::accept);
    // Port 0 lets the system choose a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
}

PictureServer::~PictureServer() = default;

QString PictureServer::url(const QString& pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery);
}

void PictureServer::setBody(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    // A later call for the same path replaces the earlier body. serve() checks these bodies before
    // its built-in routes, so they can override them.
    bodies_.insert(path, {body, contentType});
}

QImage PictureServer::picture(QSize size, const QString& name)
{
    // A gradient with shapes and some noise: compresses about as a photograph would.
    QImage image(size, QImage::Format_RGB32);
    // The generator is seeded from the name, so one name always draws the same colors and shapes.
    QRandomGenerator random(qHash(name));
    const QColor a = QColor::fromHsv(int(random.bounded(360)), 160, 200);
    const QColor b = QColor::fromHsv(int(random.bounded(360)), 200, 90);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 180, 220, 160));
        painter.setPen(Qt::NoPen);
        // std::max keeps the bound at least 1 for pictures under two pixels across.
        const int w = 1 + int(random.bounded(std::max(1, size.width() / 2)));
        const int h = 1 + int(random.bounded(std::max(1, size.height() / 2)));
        painter.drawEllipse(int(random.bounded(size.width())), int(random.bounded(size.height())), w, h);
    }
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // bounded(16) gives 0 to 15, so the noise runs from -8 to 7. For example, red 250 plus
            // 7 is clamped to 255.
            const int n = int(random.bounded(16)) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

static QByteArray encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray PictureServer::png(QSize size, const QString& name)
{
    // A quality of -1 asks Qt for the format's default.
    return encode(picture(size, name), "PNG", -1);
}

QByteArray PictureServer::jpeg(QSize size, const QString& name, int quality)
{
    return encode(picture(size, name), "JPEG", quality);
}

void PictureServer::accept()
{
    // One newConnection signal can stand for several connections, so the loop drains them all.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The buffer is shared by both lambdas, so they see the same head for this connection.
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, head] {
            // Only a connection whose head was completed was counted in open_, so only such a
            // connection is uncounted here.
            if (head->endsWith("\r\n\r\n")) --open_;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            // Once the head is complete, further bytes are read and dropped so that serve() runs
            // only once.
            if (head->endsWith("\r\n\r\n")) {
                socket->readAll();  // one request per connection
                return;
            }
            *head += socket->readAll();
            if (head->contains("\r\n\r\n")) {
                // Anything after the blank line is cut off. The head then ends with the blank
                // line, which marks it as served.
                head->truncate(head->indexOf("\r\n\r\n") + 4);
                ++open_;
                serve(socket, *head);
            }
        });
    }
}

static QByteArray response(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body,
                           const QByteArray& extra = {})
{
    // Each `extra` header must end in CRLF, because one more CRLF ends the head.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" +
           body;
}

void PictureServer::serve(QTcpSocket* socket, const QByteArray& head)
{
    const QByteArray line = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    const QString target = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
    const QUrl url(QStringLiteral("http://x") + target);
    const QString path = url.path(QUrl::FullyEncoded);
    targets_ << target;
    ++hits_[path];
    ++total_;
    auto reply = [socket](const QByteArray& bytes) {
        socket->write(bytes);
        socket->disconnectFromHost();  // after the bytes are written
    };

    // Bodies are found by path alone, so any query is ignored.
    if (auto it = bodies_.constFind(path); it != bodies_.constEnd()) {
        reply(response(200, "OK", it->second, it->first));
        return;
    }
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString kind = segments.value(0);
    const bool slow = kind == QLatin1String("slowpng");
    if ((kind == QLatin1String("png") || kind == QLatin1String("jpeg") || slow) && segments.size() >= 2) {
        const QStringList dims = segments[1].split(QLatin1Char('x'));
        // "600x900" gives 600 by 900. A missing number reads as 0.
        const QSize size(dims.value(0).toInt(), dims.value(1).toInt());
        if (!made_.contains(path))
            made_.insert(path, kind == QLatin1String("jpeg") ? jpeg(size, path) : png(size, path));
        const QByteArray bytes =
            response(200, "OK", kind == QLatin1String("jpeg") ? "image/jpeg" : "image/png", made_.value(path));
        if (slow)
            QTimer::singleShot(300, socket, [reply, bytes] { reply(bytes); });
        else
            reply(bytes);
    } else if (kind == QLatin1String("text")) {
        reply(response(200, "OK", "text/html", "<html><body>No pictures here.</body></html>"));
    } else if (kind == QLatin1String("huge-declared")) {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 104857600\r\nConnection: close\r\n\r\n");
        // Zeros until exactly the announced 104857600 bytes, 1600 chunks of 64 KiB, have been
        // written.
        stream(socket, 100LL * 1024 * 1024);
    } else if (kind == QLatin1String("huge-streamed")) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
        stream(socket, 100LL * 1024 * 1024);
    } else if (kind == QLatin1String("hang")) {
        // Holds the connection open without a word.
    } else if (kind == QLatin1String("trickle")) {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
        // The timer dies with the socket. At one byte every 50 ms, the announced million bytes
        // would take about 50,000 seconds.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x", 1); });
        timer->start(50);
    } else if (kind == QLatin1String("redirect")) {
        // The target is fully decoded before it becomes the Location header.
        const QByteArray to = QUrlQuery(url).queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toUtf8();
        reply(response(302, "Found", "text/plain", {}, "Location: " + to + "\r\n"));
    } else {
        reply(response(404, "Not Found", "text/html", "<html><body>Not found</body></html>"));
    }
}

void PictureServer::stream(QTcpSocket* socket, qint64 remaining)
{
    // The counter is shared, so each call of `more` continues where the last one stopped.
    auto left = std::make_shared<qint64>(remaining);
    auto more = [socket, left] {
        static const QByteArray chunk(64 * 1024, '\0');
        // At most about 256 KiB waits unsent at a time. The loop stops early if the client has
        // gone, and bytesWritten calls `more` again as the socket drains.
        while (*left > 0 && socket->bytesToWrite() < 256 * 1024 && socket->state() == QAbstractSocket::ConnectedState) {
            const qint64 n = std::min<qint64>(*left, chunk.size());
            socket->write(chunk.constData(), n);
            *left -= n;
        }
        // The connection closes only after all of `remaining` has been written.
        if (*left == 0) socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}
