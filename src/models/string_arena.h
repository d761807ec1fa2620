#pragma once
// Builds many small QStrings inside a few large shared buffers. Every string made here is an
// ordinary, implicitly shared QString: it refers to its buffer and keeps it alive, detaches
// on the first write, and may be copied to and read from any thread. A buffer is freed when
// the last string that uses it goes away. Saves one heap block (and its header) per string,
// which is most of the cost of a catalogue of 100 000 records.
//
// An arena itself is not thread-safe: use one per reading job, on one thread.
#include <QString>

#include <string_view>

namespace tavlo {

class StringArena {
public:
    StringArena() = default;
    ~StringArena();
    StringArena(const StringArena&) = delete;
    StringArena& operator=(const StringArena&) = delete;

    // Decodes UTF-8 (invalid sequences become U+FFFD, as QString::fromUtf8 does).
    QString fromUtf8(std::string_view utf8);
    // A copy of the characters.
    QString copy(QStringView text);

    // Characters handed out so far (for measurements).
    qsizetype charsUsed() const { return used_; }

private:
    char16_t* reserve(qsizetype n);
    QString commit(char16_t* start, qsizetype n);

    static constexpr qsizetype kChunkChars = 16 * 1024;
    static constexpr qsizetype kLargeString = 512;

    QTypedArrayData<char16_t>* chunk_ = nullptr;
    char16_t* next_ = nullptr;
    char16_t* end_ = nullptr;
    qsizetype used_ = 0;
};

// QString from UTF-8, through the arena when one is given.
inline QString makeText(std::string_view utf8, StringArena* arena)
{
    if (arena)
        return arena->fromUtf8(utf8);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace tavlo
