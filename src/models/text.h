#pragma once
// The text of a catalogue record, kept as UTF-8 in 16 bytes: up to 15 bytes sit in the object
// itself (ids, category ids, ratings, extensions, dates); a longer text is either a view into
// the record arena its record was made in, or a heap block of its own. A list of 200 000
// channels holds its text at half the size UTF-16 needs and without a 24-byte QString per
// field; a QString is made only where one is needed, such as for a row on screen.
//
// Lifetime: a view is valid for as long as the arena that holds its bytes, and a record made
// in an arena keeps that arena alive. So a view may live inside such a record and nowhere
// else: copying a Text copies the bytes of a view into a block of its own (moving keeps the
// view). Texts are always valid UTF-8 (invalid input is mended as QString::fromUtf8 mends it).
#include <QString>
#include <QStringView>
#include <QUtf8StringView>
#include <QVariant>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tavlo {

class RecordArena;

class Text {
public:
    static constexpr std::size_t kInlineBytes = 15;

    Text() noexcept { std::memset(u_.bytes, 0, sizeof u_.bytes); }
    // An owned copy of UTF-8 text (mended when invalid).
    explicit Text(std::string_view utf8);
    explicit Text(QStringView text);
    explicit Text(const QString& text) : Text(QStringView(text)) {}
    explicit Text(QLatin1StringView text);
    // Inline when short, else a view into `arena`: only for a record made in that arena.
    // (Defined with the arena, models/arena.cpp.)
    // `checked`: the caller has already found the text valid UTF-8.
    static Text inArena(std::string_view utf8, RecordArena& arena, bool checked = false);
    // The same text without copying a view: for another record of the same arena (a value
    // many records repeat). A text of its own is copied.
    static Text alias(const Text& other)
    {
        if (other.isFar() && (other.u_.far.flags & kOwned)) return Text(other);
        Text t;
        t.u_ = other.u_;
        return t;
    }

    Text(const Text& other) : Text() { copyFrom(other); }
    Text(Text&& other) noexcept : u_(other.u_) { std::memset(other.u_.bytes, 0, sizeof other.u_.bytes); }
    Text& operator=(const Text& other)
    {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }
    Text& operator=(Text&& other) noexcept
    {
        if (this != &other) {
            release();
            u_ = other.u_;
            std::memset(other.u_.bytes, 0, sizeof other.u_.bytes);
        }
        return *this;
    }
    Text& operator=(const QString& text) { return *this = Text(text); }
    Text& operator=(QStringView text) { return *this = Text(text); }
    Text& operator=(QLatin1StringView text) { return *this = Text(text); }
    ~Text() { release(); }

    bool isEmpty() const noexcept { return size() == 0; }
    std::size_t size() const noexcept { return isFar() ? u_.far.size : u_.bytes[kInlineBytes]; }
    const char* data() const noexcept { return isFar() ? u_.far.data : reinterpret_cast<const char*>(u_.bytes); }
    std::string_view utf8() const noexcept { return {data(), size()}; }
    QUtf8StringView view() const noexcept { return QUtf8StringView(data(), qsizetype(size())); }

    QString toString() const { return QString::fromUtf8(data(), qsizetype(size())); }
    operator QString() const { return toString(); }
    operator QVariant() const { return QVariant(toString()); }
    std::string toStdString() const { return std::string(utf8()); }
    QByteArray toUtf8() const { return QByteArray(data(), qsizetype(size())); }

    // Numbers written in the text, as QString's conversions read them (0 and *ok false when
    // it holds none).
    qint64 toLongLong(bool* ok = nullptr) const;
    double toDouble(bool* ok = nullptr) const;

    bool contains(QStringView needle, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool contains(char c) const noexcept { return utf8().find(c) != std::string_view::npos; }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.utf8() == b.utf8(); }
    friend bool operator==(const Text& a, QStringView b) noexcept { return QAnyStringView::equal(a.view(), b); }
    friend bool operator==(const Text& a, const QString& b) noexcept
    {
        return QAnyStringView::equal(a.view(), QStringView(b));
    }
    friend bool operator==(const Text& a, QLatin1StringView b) noexcept { return QAnyStringView::equal(a.view(), b); }
    friend bool operator==(const Text& a, const char* utf8) noexcept { return a.utf8() == std::string_view(utf8); }

private:
    // The last byte is the size of an inline text (0 to 15), or kFar with kOwned for a text
    // kept elsewhere.
    enum : std::uint8_t { kFar = 0x80, kOwned = 0x01 };
    struct Far {
        const char* data;
        std::uint32_t size;
        std::uint8_t pad[3];
        std::uint8_t flags;
    };
    union Storage {
        unsigned char bytes[16];
        Far far;
    };
    static_assert(sizeof(Storage) == 16);

    bool isFar() const noexcept { return u_.bytes[kInlineBytes] & kFar; }
    void setInline(const char* utf8, std::size_t n) noexcept;
    void setOwned(const char* utf8, std::size_t n);
    void assignValid(std::string_view utf8);
    void copyFrom(const Text& other);
    void release() noexcept
    {
        if (isFar() && (u_.far.flags & kOwned)) delete[] const_cast<char*>(u_.far.data);
    }

    Storage u_;
};

static_assert(sizeof(Text) == 16);

// True when `utf8` is well-formed UTF-8.
bool isValidUtf8(std::string_view utf8) noexcept;

}  // namespace tavlo
