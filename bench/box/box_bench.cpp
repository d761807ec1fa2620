// Box store benchmarks.
//
//   BM_OpenBox/<value size>          open (read, check, index) a box holding
//                                    60 MB of text values
//   BM_ReadAndCrc/<value size>       read the same file into one buffer and CRC
//                                    it: the floor opening is measured against
//   BM_ReadAndCrcFreshBuffer/...     the same into a newly allocated buffer each
//                                    time, which adds the cost of first touching
//                                    60 MB of memory
//   BM_Put10000SmallKeys             10 000 puts of small values, then flush
//   BM_PutOne40MBValue               one put of 40 MB, then flush
//
// Files live in a fresh folder under the system temp folder (the page cache
// holds them after the first read, as for a box opened at start-up).
//
// Memory: main() asks glibc to keep freed memory instead of returning it, so
// that BM_OpenBox reuses the pages of the previous iteration, as BM_ReadAndCrc
// reuses its buffer. Both then measure the work itself; on virtual machines
// the first touch of fresh pages can cost more than the work (see the fresh
// buffer variant).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "box_store/box_store.h"
#include "box_store/format.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBoxBytes = 60u << 20;

// Fastest repetition: on a shared machine the least disturbed run is the
// closest to the cost of the work.
double fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string templ = (fs::temp_directory_path() / "box-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        path = templ;
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& benchDir()
{
    static const TempFolder folder;
    return folder.path;
}

// Folder holding a box named "open" with ~60 MB of values of `valueSize`
// bytes, made once per size.
std::string sixtyMegabyteBox(size_t valueSize)
{
    static std::map<size_t, std::string> made;
    auto it = made.find(valueSize);
    if (it != made.end()) return it->second;
    const std::string folder = (benchDir() / ("open-" + std::to_string(valueSize))).string();
    boxstore::BoxStore store;
    auto box = store.open("open", folder).box;
    const size_t count = kBoxBytes / valueSize;
    for (size_t i = 0; i < count; ++i)
        box->put("item-" + std::to_string(i), std::string(valueSize, static_cast<char>('a' + i % 26)));
    box->close();
    store.open("open", folder).box->close();  // warm the page cache and the heap
    made.emplace(valueSize, folder);
    return folder;
}

void BM_OpenBox(benchmark::State& state)
{
    const std::string folder = sixtyMegabyteBox(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        boxstore::BoxStore store;
        auto result = store.open("open", folder);
        if (!result) state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(result.box.get());
        state.PauseTiming();
        result.box->close();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(folder + "/open.box")));
}
BENCHMARK(BM_OpenBox)
    ->ComputeStatistics("min", fastest)
    ->Arg(1 << 10)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

bool readAndCrc(const std::string& path, char* buffer, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool ok = std::fread(buffer, 1, size, file) == size;
    std::fclose(file);
    benchmark::DoNotOptimize(boxstore::format::crc32(buffer, size));
    return ok;
}

void BM_ReadAndCrc(benchmark::State& state)
{
    const std::string path = sixtyMegabyteBox(static_cast<size_t>(state.range(0))) + "/open.box";
    const auto size = static_cast<size_t>(fs::file_size(path));
    std::unique_ptr<char[]> data(new char[size]);
    std::memset(data.get(), 0, size);
    for (auto _ : state)
        if (!readAndCrc(path, data.get(), size)) state.SkipWithError("read failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ReadAndCrc)
    ->ComputeStatistics("min", fastest)
    ->Arg(1 << 10)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadAndCrcFreshBuffer(benchmark::State& state)
{
    const std::string path = sixtyMegabyteBox(static_cast<size_t>(state.range(0))) + "/open.box";
    const auto size = static_cast<size_t>(fs::file_size(path));
    for (auto _ : state) {
        std::unique_ptr<char[]> data(new char[size]);
        if (!readAndCrc(path, data.get(), size)) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ReadAndCrcFreshBuffer)
    ->ComputeStatistics("min", fastest)
    ->Arg(1 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Same bytes through one reused 1 MiB buffer: no fresh memory is touched, so
// this shows the cost of reading and checksumming alone.
void BM_ReadAndCrcReusedBuffer(benchmark::State& state)
{
    const std::string path = sixtyMegabyteBox(1 << 10) + "/open.box";
    std::unique_ptr<char[]> chunk(new char[1 << 20]);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) state.SkipWithError("open failed");
        uint32_t crc = 0;
        for (size_t got; file && (got = std::fread(chunk.get(), 1, 1 << 20, file)) > 0;)
            crc = boxstore::format::crc32(chunk.get(), got, crc);
        if (file) std::fclose(file);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_ReadAndCrcReusedBuffer)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh, empty box for each iteration.
std::shared_ptr<boxstore::Box> freshBox(boxstore::BoxStore& store, const std::string& name)
{
    const fs::path folder = benchDir() / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    return store.open(name, folder.string()).box;
}

void BM_Put10000SmallKeys(benchmark::State& state)
{
    boxstore::BoxStore store;
    std::vector<std::string> keys;
    for (int i = 0; i < 10000; ++i) keys.push_back("watched-key-" + std::to_string(i));
    const std::string value = "1234,5678,91011";
    for (auto _ : state) {
        state.PauseTiming();
        auto box = freshBox(store, "small");
        state.ResumeTiming();
        for (const auto& key : keys) box->put(key, value);
        box->flush();
        state.PauseTiming();
        if (!box->lastWriteError().empty()) state.SkipWithError(box->lastWriteError().c_str());
        box->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Put10000SmallKeys)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PutOne40MBValue(benchmark::State& state)
{
    boxstore::BoxStore store;
    const std::string value(40u << 20, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        auto box = freshBox(store, "large");
        state.ResumeTiming();
        box->put("saved-movies", value);
        box->flush();
        state.PauseTiming();
        if (!box->lastWriteError().empty()) state.SkipWithError(box->lastWriteError().c_str());
        box->close();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * value.size()));
}
BENCHMARK(BM_PutOne40MBValue)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
