// The programme guide reader on a provider-sized guide.
//   Guide_Plain/10000: 10 000 channels x 7 days of plain XML, read for 2 000 channels within
//     the live window, in 1 MiB pieces from the file, as the download hands them over;
//   Guide_Gzip/10000: the same guide gzip-compressed (throughput counted on the XML bytes);
//   Guide_Plain/4000: a guide of 4 000 channels holding the same programmes for the same
//     2 000 channels: the peak memory growth is the same, whatever the size of the guide;
//   Guide_QXmlStreamReader: Qt's pull reader over the first 256 MB of the same bytes,
//     finding the programmes' channels only (the lower bound of a reader built on it);
//   Guide_SavedForm*: the kept guide's saved form written and read back.
// Counters: peak_growth_MB (the process's peak resident memory during one read, above what
// it held before), kept programmes, matched channels.
// Data: $TAVLO_GUIDE_BENCH_DATA or <temp>/tavlo-guide-bench, generated on the first run.
#include "guide_data.h"

#include "catalog/m3u_parser.h"
#include "catalog/xmltv_guide.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace tavlo;

namespace {

constexpr std::size_t kWanted = 2000;
constexpr std::size_t kPiece = std::size_t(1) << 20;

struct Data {
    guide_bench::GuideShape shape;
    std::string plain, gzip;
    std::uint64_t plainBytes = 0;
};

std::string dataDir()
{
    const QByteArray env = qgetenv("TAVLO_GUIDE_BENCH_DATA");
    const QString dir =
        env.isEmpty() ? QDir::tempPath() + QStringLiteral("/tavlo-guide-bench") : QString::fromLocal8Bit(env);
    QDir().mkpath(dir);
    return dir.toStdString();
}

// The guide starts three days before today (UTC), so the live window lies inside it.
std::int64_t firstDay()
{
    const std::int64_t today = QDateTime::currentSecsSinceEpoch() / 86400 * 86400;
    return today - 3 * 86400;
}

const Data& data(std::size_t channels)
{
    static std::map<std::size_t, Data> cache;
    auto it = cache.find(channels);
    if (it != cache.end()) return it->second;
    Data d;
    d.shape.channels = channels;
    d.shape.days = 7;
    d.shape.firstDay = firstDay();
    const std::string stem =
        dataDir() + "/guide-v2-" + std::to_string(channels) + "x7-" + std::to_string(d.shape.firstDay);
    d.plain = stem + ".xml";
    d.gzip = channels == 10000 ? stem + ".xml.gz" : std::string();
    if (!QFileInfo::exists(QString::fromStdString(d.plain)) ||
        (!d.gzip.empty() && !QFileInfo::exists(QString::fromStdString(d.gzip)))) {
        std::fprintf(stderr, "generating %s ...\n", d.plain.c_str());
        guide_bench::writeGuide(d.shape, d.plain + ".part", d.gzip.empty() ? "" : d.gzip + ".part");
        std::rename((d.plain + ".part").c_str(), d.plain.c_str());
        if (!d.gzip.empty()) std::rename((d.gzip + ".part").c_str(), d.gzip.c_str());
    }
    d.plainBytes = std::uint64_t(QFileInfo(QString::fromStdString(d.plain)).size());
    return cache.emplace(channels, std::move(d)).first->second;
}

// The channel set of the playlist: 2 000 of the first 4 000 channels, so that every guide
// size holds the same programmes for them.
const xmltv::ChannelKeys& wanted()
{
    static const xmltv::ChannelKeys keys = [] {
        const std::string m3u = guide_bench::makePlaylist(4000, kWanted);
        return xmltv::ChannelKeys::ofChannels(parseM3UText(std::string_view(m3u)).channels);
    }();
    return keys;
}

xmltv::Window window()
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(firstDay() + 3 * 86400 + 12 * 3600);
    return xmltv::liveWindow(now);
}

// Resident memory (VmRSS) and its peak (VmHWM) in KiB; writing 5 to clear_refs sets the
// peak back to the current value.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

xmltv::Guide readFile(const std::string& path, xmltv::Summary& summary)
{
    xmltv::Reader reader(wanted(), window());
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::unique_ptr<char[]> piece(new char[kPiece]);
    std::size_t n;
    while (f && (n = std::fread(piece.get(), 1, kPiece, f)) > 0) reader.feed(piece.get(), n);
    if (f) std::fclose(f);
    if (reader.endDocument() != xmltv::Outcome::complete)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), reader.error().toUtf8().constData());
    xmltv::Guide guide = reader.takeGuide();
    summary = reader.summary();
    return guide;
}

void read(benchmark::State& state, bool gzip)
{
    const Data& d = data(std::size_t(state.range(0)));
    const std::string& path = gzip ? d.gzip : d.plain;
    double peakMB = 0;
    xmltv::Summary summary;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);  // what the last read freed goes back to the system first
        resetPeak();
        const long before = statusKiB("VmRSS");
        state.ResumeTiming();
        xmltv::Guide guide = readFile(path, summary);
        state.PauseTiming();
        peakMB = std::max(peakMB, double(statusKiB("VmHWM") - before) / 1024.0);
        guide = xmltv::Guide();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plainBytes));
    state.counters["guide_MB"] = double(d.plainBytes) / 1e6;
    if (gzip) state.counters["gzip_MB"] = double(QFileInfo(QString::fromStdString(d.gzip)).size()) / 1e6;
    state.counters["peak_growth_MB"] = peakMB;
    state.counters["kept"] = double(summary.programmesKept);
    state.counters["no_desc"] = double(summary.descriptionsDropped);
    state.counters["matched"] = double(summary.channelsMatched);
}

void Guide_Plain(benchmark::State& state)
{
    read(state, false);
}
void Guide_Gzip(benchmark::State& state)
{
    read(state, true);
}
BENCHMARK(Guide_Plain)->Arg(10000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Guide_Gzip)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

void Guide_QXmlStreamReader(benchmark::State& state)
{
    const Data& d = data(10000);
    const std::size_t limit = std::size_t(256) << 20;
    std::size_t programmes = 0;
    for (auto _ : state) {
        QXmlStreamReader xml;
        std::FILE* f = std::fopen(d.plain.c_str(), "rb");
        QByteArray piece(qsizetype(kPiece), Qt::Uninitialized);
        std::size_t total = 0, n;
        programmes = 0;
        while (total < limit && (n = std::fread(piece.data(), 1, kPiece, f)) > 0) {
            total += n;
            xml.addData(QByteArray(piece.constData(), qsizetype(n)));
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("programme")) {
                    benchmark::DoNotOptimize(xml.attributes().value(QLatin1String("channel")).size());
                    ++programmes;
                }
                if (xml.hasError()) break;  // PrematureEndOfDocument: wait for the next piece
            }
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(limit));
    state.counters["programmes"] = double(programmes);
}
BENCHMARK(Guide_QXmlStreamReader)->Unit(benchmark::kMillisecond)->Iterations(1);

const xmltv::Guide& keptGuide()
{
    static const xmltv::Guide guide = [] {
        xmltv::Summary summary;
        return readFile(data(10000).plain, summary);
    }();
    return guide;
}

void Guide_SavedFormEncode(benchmark::State& state)
{
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string saved = keptGuide().encode();
        size = saved.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["saved_MB"] = double(size) / 1e6;
}
BENCHMARK(Guide_SavedFormEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

void Guide_SavedFormDecode(benchmark::State& state)
{
    const std::string saved = keptGuide().encode();
    for (auto _ : state) {
        auto guide = xmltv::Guide::decode(saved);
        benchmark::DoNotOptimize(guide.ok());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(saved.size()));
}
BENCHMARK(Guide_SavedFormDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
