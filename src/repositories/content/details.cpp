// What the provider tells about one item: a channel's short programme guide and the
// details of a movie or series.
#include "repositories/content/content_repository.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include "catalog/xtream_readers.h"
#include "models/json_map.h"
#include "repositories/content/content_repository_internal.h"

using namespace tavlo;
using namespace content_internal;

namespace {

// get_vod_info / get_series_info and the movie-database replies must be JSON objects.
bool isJsonObject(const QByteArray& body)
{
    simdjson::dom::parser parser;
    auto root = parseJson(parser, view(body));
    return root && root->is_object();
}

}  // namespace

QCoro::Task<ProgramsResult> ContentRepository::getPrograms(QString streamId, SessionPtr session)
{
    const HttpReply reply = co_await fetchAs(
        net::RequestKind::Details,
        playerApi(session, QStringLiteral("&action=get_simple_data_table&stream_id=") + escaped(streamId)), session);
    // A failed or non-JSON reply gives an empty result with no programs and no current programme,
    // so isEmpty() is true.
    if (!reply.ok || !reply.json) co_return ProgramsResult();
    const QByteArray body = reply.body();
    // The clock and the server offset are read here, on the calling thread, and handed to the
    // worker by value.
    const qint64 nowSecs = now().toSecsSinceEpoch();
    const qint64 offset = session ? session->account().serverTimeOffset : 0;
    auto work = QtConcurrent::run([body, nowSecs, offset] {
        ProgramsResult r;
        auto guide = xtream::readPrograms(view(body), nowSecs, offset);
        // When the guide cannot be read, both fields stay empty.
        if (guide.ok()) {
            r.programs = std::move(guide->programs);
            r.currentProgram = std::move(guide->currentProgram);
        }
        return r;
    });
    const ProgramsResult result = co_await work;
    co_return result;
}

QCoro::Task<QByteArray> ContentRepository::getDetails(ContentsType kind, QString id, SessionPtr session)
{
    // Any kind other than movie is asked for as a series.
    const QString action = kind == ContentsType::movie ? QStringLiteral("get_vod_info&vod_id")
                                                       : QStringLiteral("get_series_info&series_id");
    const HttpReply reply = co_await fetchAs(
        net::RequestKind::Details,
        playerApi(session, QStringLiteral("&action=") + action + QLatin1Char('=') + escaped(id)), session);
    if (!reply.ok || !reply.json) co_return QByteArray();
    const QByteArray body = reply.body();
    // The body is parsed on a worker with a fresh parser, not a pooled one. It is returned only
    // when it parses as a JSON object; an array or broken text gives an empty answer.
    auto work = QtConcurrent::run([body] { return isJsonObject(body); });
    const bool object = co_await work;
    co_return object ? body : QByteArray();
}
