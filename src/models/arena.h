#pragma once
// Allocation for one reading job (one reply, one playlist): strings and records are carved
// out of a few large blocks instead of one heap block each. For a catalogue of 100 000
// records this saves most of the allocator's time and memory, and large blocks are put on
// huge pages, which the system hands out far faster than small ones.
//
// What comes out is ordinary: implicitly shared QStrings, std::shared_ptr records and the
// UTF-8 text of those records (see text.h), which may be copied, changed and dropped on any
// thread. A block lives as long as anything made from it. An arena object itself belongs to
// one thread at a time.
#include "models/text.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tavlo {

// QStrings built inside shared character buffers. Each string refers to its buffer and keeps
// it alive; it detaches on its first change like any shared QString.
class StringArena {
public:
    // `expectedChars`: roughly how many characters the job will make (0: unknown, start
    // small and grow).
    explicit StringArena(std::size_t expectedChars = 0);
    ~StringArena();
    StringArena(const StringArena&) = delete;
    StringArena& operator=(const StringArena&) = delete;

    // Decodes UTF-8; invalid sequences become U+FFFD as QString::fromUtf8 makes them.
    QString fromUtf8(std::string_view utf8);
    QString copy(QStringView text);

    std::size_t charsUsed() const { return used_; }

private:
    char16_t* reserve(std::size_t n);
    QString commit(char16_t* start, std::size_t n);

    QTypedArrayData<char16_t>* chunk_ = nullptr;
    char16_t* next_ = nullptr;
    char16_t* end_ = nullptr;
    std::size_t chunkChars_;
    std::size_t used_ = 0;
};

// Reference-counted blocks of memory for records. Every record made from it holds a
// reference; the blocks are freed with the last one.
class RecordArena {
public:
    static RecordArena* create(std::size_t expectedBytes);
    void ref() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void deref() noexcept
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    void* allocate(std::size_t bytes, std::size_t align);
    std::size_t bytesReserved() const { return reserved_; }

private:
    explicit RecordArena(std::size_t expectedBytes);
    ~RecordArena();
    void newBlock(std::size_t atLeast);

    struct Block {
        void* memory;
        std::size_t size;
        bool mapped;
    };
    std::atomic<long> refs_{1};
    std::vector<Block> blocks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextBlock_;
    std::size_t reserved_ = 0;
};

template <class T>
class ArenaAllocator {
public:
    using value_type = T;
    explicit ArenaAllocator(RecordArena* arena) noexcept : arena_(arena) { arena_->ref(); }
    ArenaAllocator(const ArenaAllocator& other) noexcept : arena_(other.arena_) { arena_->ref(); }
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena())
    {
        arena_->ref();
    }
    ArenaAllocator& operator=(const ArenaAllocator&) = delete;
    ~ArenaAllocator() { arena_->deref(); }

    T* allocate(std::size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) noexcept {}  // returned with the whole arena

    RecordArena* arena() const noexcept { return arena_; }
    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept
    {
        return arena_ == other.arena();
    }

private:
    RecordArena* arena_;
};

// Both kinds of memory for one job.
class Arena {
public:
    // `expectedInputBytes`: the size of the text being read (0: unknown).
    explicit Arena(std::size_t expectedInputBytes = 0);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    StringArena& strings() { return strings_; }

    // Record text kept in UTF-8 in the record blocks: for a record made by make() of this
    // arena only (see text.h).
    Text text(std::string_view utf8) { return Text::inArena(utf8, *records_, utf8Checked_); }
    // The caller vouches that every text it hands to text() from now on is valid UTF-8 (it
    // checked its whole input at once), which spares checking each one.
    void setUtf8Checked(bool checked) { utf8Checked_ = checked; }

    template <class T>
    std::shared_ptr<T> make()
    {
        return std::allocate_shared<T>(ArenaAllocator<T>(records_));
    }

private:
    StringArena strings_;
    RecordArena* records_;
    bool utf8Checked_ = false;
};

// Record blocks of large reading jobs are not given back to the system when their records
// are gone: a few are kept (at most 64 MB) for the next job, which then needs no fresh pages.
// This lets them go; call it once reading is over for a while.
void releaseSpareBlocks();
// The bytes kept that way.
std::size_t spareBlockBytes();

// Asks the system to back the huge-page-aligned part of a large block with huge pages, which
// it hands out far faster than ordinary pages. Harmless where not supported.
void adviseHugePages(void* start, std::size_t bytes);

// A QString from UTF-8, through the arena when one is given.
inline QString makeText(std::string_view utf8, Arena* arena)
{
    if (arena) return arena->strings().fromUtf8(utf8);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Record text from UTF-8, in the arena when one is given.
inline Text makeRecordText(std::string_view utf8, Arena* arena)
{
    return arena ? arena->text(utf8) : Text(utf8);
}

// A new record, from the arena when one is given.
template <class T>
std::shared_ptr<T> makeRecord(Arena* arena)
{
    return arena ? arena->make<T>() : std::make_shared<T>();
}

}  // namespace tavlo
