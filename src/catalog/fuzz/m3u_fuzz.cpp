// libFuzzer target for the M3U parser and the saved-copy encoding.
#include "catalog/m3u_parser.h"
#include "catalog/m3u_saved_copy.h"

#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const tavlo::CatalogMarks marks = tavlo::CatalogMarks::read([](const QString& key) -> QString {
        return key.startsWith(QLatin1String("continue")) ? QStringLiteral("1-0.5,2-0.25")
                                                         : QStringLiteral("0,1,Show,Show-2,");
    });
    const auto lists = tavlo::parseM3UText(text, marks, {}, 1);

    // Invariants of a parse.
    const auto items = lists.movies.size() + lists.channels.size();
    qsizetype episodes = 0;
    for (const auto& s : lists.series) {
        check(!s->episodes.isEmpty());
        check(!s->seasons.isEmpty());
        check(s->seasons.size() <= s->episodes.size());
        for (const auto& e : s->episodes) check(e->seriesId == s->id);
        episodes += s->episodes.size();
    }
    check(items + episodes <= lists.entryCount);
    for (const auto* categories : {&lists.movieCategories, &lists.seriesCategories, &lists.channelCategories})
        check(categories->isEmpty() || categories->size() >= 4);

    // The saved copy decodes to the text (with invalid UTF-8 replaced).
    const QByteArray saved = tavlo::encodeM3USavedCopy(text);
    const auto back = tavlo::decodeM3USavedCopy(std::string_view(saved.constData(), std::size_t(saved.size())));
    check(back.ok());
    check(QString::fromUtf8(*back) == QString::fromUtf8(text.data(), qsizetype(text.size())));

    // Any input as a saved copy: when it decodes, a full JSON parser reads the same string.
    const auto decoded = tavlo::decodeM3USavedCopy(text);
    if (decoded.ok()) {
        simdjson::dom::parser parser;
        std::string_view expected;
        check(!parser.parse(text.data(), text.size(), true).get_string().get(expected));
        check(expected == std::string_view(decoded->constData(), std::size_t(decoded->size())));
    }
    return 0;
}
