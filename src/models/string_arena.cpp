/*
 * Packs short strings into shared QTypedArrayData chunks of kChunkChars characters. reserve finds
 * room for n characters plus a terminating zero, in the current chunk or in a new one. The caller
 * writes the characters, and commit terminates them, moves next_ past them and adds a reference so
 * the returned QString shares the chunk. The arena holds the chunk's first reference and drops it
 * in the destructor or when the chunk is replaced, so a chunk is freed by whichever holder lets go
 * last. Empty input gives a null QString, and input longer than kLargeString becomes an ordinary
 * QString.
 */
#include "models/string_arena.h"

#include <cstring>

namespace tavlo {

namespace {

// OR-ing all bytes leaves the top bit clear only when every byte is below 0x80. For such text,
// each UTF-16 unit is just the byte widened.
bool isAscii(const unsigned char* p, std::size_t n)
{
    unsigned char acc = 0;
    for (std::size_t i = 0; i < n; ++i)
        acc |= p[i];
    return acc < 0x80;
}

void widen(const unsigned char* src, std::size_t n, char16_t* dst)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

}  // namespace

StringArena::~StringArena()
{
    if (chunk_ && !chunk_->deref())
        QTypedArrayData<char16_t>::deallocate(chunk_);
}

char16_t* StringArena::reserve(qsizetype n)
{
    // n characters plus the terminating zero QString::utf16() relies on.
    if (!chunk_ || end_ - next_ < n + 1) {
        if (chunk_ && !chunk_->deref())
            QTypedArrayData<char16_t>::deallocate(chunk_);
        auto [header, data] = QTypedArrayData<char16_t>::allocate(kChunkChars);
        chunk_ = header;
        next_ = data;
        end_ = data + kChunkChars;
    }
    return next_;
}

QString StringArena::commit(char16_t* start, qsizetype n)
{
    start[n] = 0;
    next_ = start + n + 1;
    used_ += n;
    chunk_->ref();
    return QString(QStringPrivate(chunk_, start, n));
}

QString StringArena::fromUtf8(std::string_view utf8)
{
    const auto n = qsizetype(utf8.size());
    if (n == 0)
        return QString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    if (n > kLargeString)
        return QString::fromUtf8(utf8.data(), n);
    if (isAscii(bytes, utf8.size())) {
        char16_t* dst = reserve(n);
        widen(bytes, utf8.size(), dst);
        return commit(dst, n);
    }
    return copy(QString::fromUtf8(utf8.data(), n));
}

QString StringArena::copy(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return QString();
    if (n > kLargeString)
        return text.toString();
    char16_t* dst = reserve(n);
    std::memcpy(dst, text.utf16(), std::size_t(n) * sizeof(char16_t));
    return commit(dst, n);
}

}  // namespace tavlo
