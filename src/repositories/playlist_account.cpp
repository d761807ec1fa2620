// The account a playlist URL names: the Xtream Codes address taken apart, the login and
// what it learned (clock offset, expiry), or an M3U list.
#include "repositories/playlist_repository.h"

#include <QDateTime>
#include <QUrl>

#include "box_store/box_store.h"
#include "core/globals.h"
#include "core/text_util.h"
#include "models/json_map.h"
#include "models/reading_rules.h"
#include "repositories/playlist_reading.h"

using namespace std::chrono_literals;
using tavlo::JsonDocument;
using tavlo::JsonMap;
using tavlo::JsonValue;
using namespace playlist_detail;

namespace {

// Query values as a web server reads them: "+" is a space, the rest percent-decoded.
QString decodeQueryPart(QString part)
{
    part.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(part.toUtf8());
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
    return server + QStringLiteral("/player_api.php?username=") + escaped(username) + QStringLiteral("&password=") +
           escaped(password);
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
