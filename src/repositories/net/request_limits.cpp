#include "repositories/net/request_limits.h"

using namespace std::chrono_literals;

namespace net {

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 GiB = 1024 * MiB;

struct Row {
    RequestKind kind;
    const char* name;
    Limits limits;
};

// Lists are large (a 200 000-channel panel answers about 60 MB, and a slow panel builds
// its reply for a while before the first byte); everything else is small and quick. A
// server that trickles a byte now and then never trips an idle timeout, so every kind has a
// total deadline as well: the backend's and the login's keep the splash screen from
// waiting for ever. The guide is streamed into its reader, so its cap bounds time and
// traffic rather than memory.
constexpr Row kTable[kRequestKinds] = {
    //  kind                        name              idle   total        body cap
    {RequestKind::Backend, "backend", {15s, 30s, 4 * MiB}},
    {RequestKind::Login, "login", {20s, 30s, 1 * MiB}},
    {RequestKind::CatalogueList, "catalogue list", {60s, 10min, 512 * MiB}},
    {RequestKind::Details, "details", {30s, 60s, 16 * MiB}},
    {RequestKind::Guide, "programme guide", {60s, 30min, 4 * GiB}},
    {RequestKind::MovieDatabase, "movie database", {20s, 30s, 4 * MiB}},
    {RequestKind::Picture, "picture", {15s, 30s, 8 * MiB}},
};

const Row& rowOf(RequestKind kind)
{
    for (const Row& row : kTable)
        if (row.kind == kind) return row;
    return kTable[int(RequestKind::Details)];
}

}  // namespace

Limits defaultLimits(RequestKind kind)
{
    return rowOf(kind).limits;
}

QString kindName(RequestKind kind)
{
    return QString::fromLatin1(rowOf(kind).name);
}

}  // namespace net
