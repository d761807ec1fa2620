#include "models/arena.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define TAVLO_HAVE_MMAP 1
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

void adviseHugePages(void* start, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kHugePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

namespace {

// Widens the leading ASCII bytes; returns how many there were.
std::size_t widenAscii(const unsigned char* src, std::size_t n, char16_t* dst)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(v)) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n && src[i] < 0x80; ++i) dst[i] = src[i];
    return i;
}

// Strict UTF-8 decoding; returns the number of UTF-16 units written, or -1 at the first
// invalid sequence (the caller then leaves the replacement to Qt).
long decodeUtf8(const unsigned char* s, std::size_t n, char16_t* out)
{
    std::size_t i = 0;
    char16_t* o = out;
    auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            const std::size_t ascii = widenAscii(s + i, n - i, o);
            i += ascii;
            o += ascii;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF && cont(1)) {
            *o++ = char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
            const unsigned c1 = s[i + 1];
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return -1;
            *o++ = char16_t(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
            const unsigned c1 = s[i + 1];
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return -1;
            const char32_t cp = ((c & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        } else {
            return -1;
        }
    }
    return long(o - out);
}

constexpr std::size_t kSmallChunkChars = 8 * 1024;
constexpr std::size_t kLargeChunkChars = 2 * 1024 * 1024;  // 4 MB
constexpr std::size_t kLongString = 4096;                  // made on its own

}  // namespace

// ---- StringArena ----

StringArena::StringArena(std::size_t expectedChars)
    : chunkChars_(expectedChars >= kLargeChunkChars
                      ? kLargeChunkChars
                      : std::max<std::size_t>(kSmallChunkChars, std::min<std::size_t>(expectedChars / 4, 256 * 1024)))
{}

StringArena::~StringArena()
{
    if (chunk_ && !chunk_->deref()) QTypedArrayData<char16_t>::deallocate(chunk_);
}

char16_t* StringArena::reserve(std::size_t n)
{
    // n characters plus the terminating zero QString::utf16() relies on.
    if (!chunk_ || std::size_t(end_ - next_) < n + 1) {
        if (chunk_ && !chunk_->deref()) QTypedArrayData<char16_t>::deallocate(chunk_);
        const bool large = chunkChars_ >= kLargeChunkChars;
        // A large chunk gets a huge page's worth of slack, so that a part of it aligned to
        // huge pages is as large as asked; the unaligned rest is never touched and costs no
        // memory.
        const std::size_t slack = large ? kHugePage / sizeof(char16_t) : 0;
        auto [header, data] = QTypedArrayData<char16_t>::allocate(qsizetype(chunkChars_ + slack));
        if (!header) throw std::bad_alloc();
        chunk_ = header;
        next_ = data;
        end_ = data + chunkChars_ + slack;
        if (large) {
            const auto aligned = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
            next_ = reinterpret_cast<char16_t*>(aligned);
            end_ = next_ + chunkChars_;
            adviseHugePages(next_, chunkChars_ * sizeof(char16_t));
        } else if (chunkChars_ < 256 * 1024) {
            chunkChars_ *= 2;  // unknown size: grow
        }
    }
    return next_;
}

QString StringArena::commit(char16_t* start, std::size_t n)
{
    start[n] = 0;
    next_ = start + n + 1;
    used_ += n;
    chunk_->ref();
    return QString(QStringPrivate(chunk_, start, qsizetype(n)));
}

QString StringArena::fromUtf8(std::string_view utf8)
{
    const std::size_t n = utf8.size();
    if (n == 0) return QString();
    if (n > kLongString) return QString::fromUtf8(utf8.data(), qsizetype(n));
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    char16_t* dst = reserve(n);  // UTF-16 never needs more units than UTF-8 has bytes
    const std::size_t ascii = widenAscii(bytes, n, dst);
    if (ascii == n) return commit(dst, n);
    const long rest = decodeUtf8(bytes + ascii, n - ascii, dst + ascii);
    if (rest >= 0) return commit(dst, ascii + std::size_t(rest));
    return copy(QString::fromUtf8(utf8.data(), qsizetype(n)));
}

QString StringArena::copy(QStringView text)
{
    const std::size_t n = std::size_t(text.size());
    if (n == 0) return QString();
    if (n > kLongString) return text.toString();
    char16_t* dst = reserve(n);
    std::memcpy(dst, text.utf16(), n * sizeof(char16_t));
    return commit(dst, n);
}

// ---- spare record blocks ----

namespace {

#if defined(TAVLO_HAVE_MMAP)
// Large record blocks whose records are all gone, kept for the next reading job. A block used
// again costs no fresh pages, whose zeroing by the kernel is a large share of reading a big
// catalogue. At most kSpareBytes are kept; releaseSpareBlocks() lets them all go.
class SpareBlocks {
public:
    static SpareBlocks& instance()
    {
        static SpareBlocks* spares = new SpareBlocks;  // outlives every arena, even at exit
        return *spares;
    }

    // Takes a kept block of at least `atLeast` bytes and at most twice that; its size goes to
    // `size`. Null when there is none.
    void* take(std::size_t atLeast, std::size_t& size)
    {
        std::lock_guard lock(mutex_);
        auto best = blocks_.end();
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
            if (it->second >= atLeast && it->second <= 2 * atLeast &&
                (best == blocks_.end() || it->second < best->second))
                best = it;
        if (best == blocks_.end()) return nullptr;
        void* memory = best->first;
        size = best->second;
        bytes_ -= size;
        blocks_.erase(best);
        return memory;
    }

    // Keeps a block given back; false when the store is full (the caller unmaps it).
    bool keep(void* memory, std::size_t size)
    {
        std::lock_guard lock(mutex_);
        if (bytes_ + size > kSpareBytes) return false;
        blocks_.emplace_back(memory, size);
        bytes_ += size;
        return true;
    }

    void release()
    {
        std::vector<std::pair<void*, std::size_t>> blocks;
        {
            std::lock_guard lock(mutex_);
            blocks.swap(blocks_);
            bytes_ = 0;
        }
        for (const auto& [memory, size] : blocks) munmap(memory, size);
    }

    std::size_t bytes()
    {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    static constexpr std::size_t kSpareBytes = std::size_t(64) << 20;
    std::mutex mutex_;
    std::vector<std::pair<void*, std::size_t>> blocks_;
    std::size_t bytes_ = 0;
};
#endif

}  // namespace

void releaseSpareBlocks()
{
#if defined(TAVLO_HAVE_MMAP)
    SpareBlocks::instance().release();
#endif
}

std::size_t spareBlockBytes()
{
#if defined(TAVLO_HAVE_MMAP)
    return SpareBlocks::instance().bytes();
#else
    return 0;
#endif
}

// ---- RecordArena ----

RecordArena* RecordArena::create(std::size_t expectedBytes)
{
    return new RecordArena(expectedBytes);
}

RecordArena::RecordArena(std::size_t expectedBytes)
    : nextBlock_(std::clamp<std::size_t>(expectedBytes / 4, 16 * 1024, 8 * 1024 * 1024))
{}

RecordArena::~RecordArena()
{
    for (const auto& b : blocks_) {
#if defined(TAVLO_HAVE_MMAP)
        if (b.mapped) {
            if (!SpareBlocks::instance().keep(b.memory, b.size)) munmap(b.memory, b.size);
            continue;
        }
#endif
        std::free(b.memory);
    }
}

void RecordArena::newBlock(std::size_t atLeast)
{
    std::size_t size = std::max(nextBlock_, atLeast);
    Block block{nullptr, size, false};
#if defined(TAVLO_HAVE_MMAP)
    if (size >= kHugePage) {
        // Huge-page aligned, so the whole block can be served by huge pages.
        size = (size + kHugePage - 1) & ~(kHugePage - 1);
        std::size_t spareSize = 0;
        if (void* spare = SpareBlocks::instance().take(size, spareSize)) {
            block = Block{spare, spareSize, true};
            size = spareSize;
        }
    }
    if (!block.memory && size >= kHugePage) {
        void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            const auto start = reinterpret_cast<std::uintptr_t>(raw);
            const auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
            if (aligned > start) munmap(raw, aligned - start);
            const auto tail = start + size + kHugePage - (aligned + size);
            if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
            block = Block{reinterpret_cast<void*>(aligned), size, true};
            adviseHugePages(block.memory, size);
        }
    }
#endif
    if (!block.memory) {
        block = Block{std::malloc(size), size, false};
        if (!block.memory) throw std::bad_alloc();
    }
    blocks_.push_back(block);
    reserved_ += block.size;
    next_ = static_cast<char*>(block.memory);
    end_ = next_ + block.size;
    if (nextBlock_ < 8 * 1024 * 1024) nextBlock_ *= 2;
}

void* RecordArena::allocate(std::size_t bytes, std::size_t align)
{
    auto aligned = [&] {
        return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(next_) + align - 1) & ~(align - 1));
    };
    char* p = next_ ? aligned() : nullptr;
    if (!p || p + bytes > end_) {
        newBlock(bytes + align);
        p = aligned();
    }
    next_ = p + bytes;
    return p;
}

// ---- Text in a record arena ----

Text Text::inArena(std::string_view utf8, RecordArena& arena, bool checked)
{
    Text t;
    if (utf8.size() <= kInlineBytes) {
        if (checked)
            t.setInline(utf8.data(), utf8.size());
        else
            t.assignValid(utf8);
        return t;
    }
    if (!checked && !isValidUtf8(utf8)) {
        t.assignValid(utf8);
        return t;
    }
    char* bytes = static_cast<char*>(arena.allocate(utf8.size(), 1));
    std::memcpy(bytes, utf8.data(), utf8.size());
    t.u_.far = Far{bytes, static_cast<std::uint32_t>(utf8.size()), {0, 0, 0}, std::uint8_t(kFar)};
    return t;
}

// ---- Arena ----

Arena::Arena(std::size_t expectedInputBytes)
    : strings_(expectedInputBytes / 2), records_(RecordArena::create(expectedInputBytes))
{}

Arena::~Arena()
{
    records_->deref();
}

}  // namespace tavlo
