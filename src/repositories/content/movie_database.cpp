// The movie-database lookups: a movie's cast and a cast member's movies.
#include "repositories/content/content_repository.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include "core/app_settings.h"
#include "core/globals.h"
#include "models/json_map.h"
#include "repositories/content/content_repository_internal.h"

using namespace tavlo;
using namespace content_internal;

namespace {

// The "cast" list of a movie-database reply: {} or no "cast" gives an empty list; any
// element of the wrong shape fails the whole list.
template <class Model>
Result<QList<std::shared_ptr<Model>>> readCastReply(const QByteArray& body, const QString& imageBase)
{
    // Each call builds its own parser, so several lookups can run on different workers without
    // sharing one.
    simdjson::dom::parser parser;
    auto root = parseJson(parser, view(body));
    // Text that is not JSON at all returns the parser's error as it is.
    if (!root) return root.error();
    simdjson::dom::object object;
    // A reply whose top level is a list or a scalar is a shape error, not an empty cast.
    if (root->get_object().get(object)) return Error{ErrorCode::WrongShape, QStringLiteral("not an object")};
    QList<std::shared_ptr<Model>> out;
    simdjson::dom::element cast;
    // A reply without a "cast" key, or with "cast": null, is a movie or person with no cast: an
    // empty list, not an error.
    if (object["cast"].get(cast) || cast.is_null()) return out;
    simdjson::dom::array items;
    if (cast.get_array().get(items)) return Error{ErrorCode::WrongShape, QStringLiteral("\"cast\" is not a list")};
    for (simdjson::dom::element item : items) {
        simdjson::dom::object entry;
        // One element that is not an object fails the whole reply, and the records already read
        // are dropped.
        if (item.get_object().get(entry))
            return Error{ErrorCode::WrongShape, QStringLiteral("a \"cast\" element is not an object")};
        // The image base goes to each record; any error fromJson reports also fails the whole
        // list.
        auto record = Model::fromJson(JsonMap(entry), imageBase);
        if (!record) return record.error();
        out.push_back(std::move(*record));
    }
    return out;
}

}  // namespace

QCoro::Task<CastList> ContentRepository::getCasts(QString tmdbId)
{
    // An empty id ends here with an empty list and no request.
    if (tmdbId.isEmpty()) co_return CastList();  // a movie unknown to the movie database
    const AppSettings& settings = AppSettings::instance();
    // The id and the key are escaped into path and query, so an id such as "603" gives
    // ".../3/movie/603/credits?api_key=…&language=en-US".
    const QUrl url(settings.tmdbApiBase + QStringLiteral("/3/movie/") + escaped(tmdbId) +
                   QStringLiteral("/credits?api_key=") + escaped(tmdbApiKey) + QStringLiteral("&language=en-US"));
    const HttpReply reply = co_await fetchAs(net::RequestKind::MovieDatabase, url, nullptr);
    // A failed request, or a reply not marked as JSON, gives an empty list, which callers cannot
    // tell apart from a movie with no cast.
    if (!reply.ok || !reply.json) co_return CastList();
    const QByteArray body = reply.body();
    const QString imageBase = settings.tmdbImageBase;
    // The body and image base are copied into the worker. Any parse or shape error there becomes
    // an empty list through valueOr.
    auto work =
        QtConcurrent::run([body, imageBase] { return readCastReply<CastModel>(body, imageBase).valueOr(CastList()); });
    const CastList list = co_await work;
    co_return list;
}

QCoro::Task<CastMovieList> ContentRepository::getMoviesOfCast(QString castId)
{
    // This follows the same steps as getCasts, but reads the person's movie credits into
    // CastMovieModel records with the same "cast" reader.
    if (castId.isEmpty()) co_return CastMovieList();
    const AppSettings& settings = AppSettings::instance();
    const QUrl url(settings.tmdbApiBase + QStringLiteral("/3/person/") + escaped(castId) +
                   QStringLiteral("/movie_credits?api_key=") + escaped(tmdbApiKey) + QStringLiteral("&language=en-US"));
    const HttpReply reply = co_await fetchAs(net::RequestKind::MovieDatabase, url, nullptr);
    // Failures are folded into an empty list in the same way as getCasts.
    if (!reply.ok || !reply.json) co_return CastMovieList();
    const QByteArray body = reply.body();
    const QString imageBase = settings.tmdbImageBase;
    auto work = QtConcurrent::run(
        [body, imageBase] { return readCastReply<CastMovieModel>(body, imageBase).valueOr(CastMovieList()); });
    const CastMovieList list = co_await work;
    co_return list;
}
