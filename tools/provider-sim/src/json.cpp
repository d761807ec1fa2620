/*
 * Implements a small JSON toolkit: a streaming writer, a tree value type, a recursive-descent
 * parser, and writeJson/toJson to connect them. JsonWriter appends into the string it is given and
 * keeps one flag per open container to know when a comma is due; callers must pair every begin
 * with its end and follow each key with exactly one value. parseJson builds JsonValue trees and
 * keeps each number's source text. writeJson later emits that text unchanged through raw. toJson
 * renders a tree by driving a JsonWriter over it.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace provsim {

// ---------------------------------------------------------------- writer

void JsonWriter::separate()
{
    // A value right after key() follows the colon directly, so the pending key flag is consumed
    // instead of emitting a comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // first_ holds one flag per open container; the first element clears it and later ones get a
    // comma. For {"a":1,"b":2}, key a clears the flag, 1 follows the key, and key b sees false and
    // writes the comma. At top level the stack is empty and nothing is written.
    if (!first_.empty()) {
        if (first_.back()) {
            first_.back() = false;
        } else {
            out_.push_back(',');
        }
    }
}

JsonWriter& JsonWriter::beginObject()
{
    separate();
    out_.push_back('{');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    // Closing does not call separate; the next sibling after this container gets its comma from
    // the parent's flag.
    out_.push_back('}');
    if (!first_.empty()) first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    separate();
    out_.push_back('[');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    out_.push_back(']');
    if (!first_.empty()) first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view k)
{
    separate();
    writeString(k);
    out_.push_back(':');
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view s)
{
    separate();
    writeString(s);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t n)
{
    separate();
    char buf[24];
    // 24 bytes covers the 20 characters of the longest int64_t, INT64_MIN.
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(double d)
{
    separate();
    // NaN and infinities have no JSON form and are written as null.
    if (!std::isfinite(d)) {
        out_.append("null");
        return *this;
    }
    char buf[32];
    // to_chars without a format gives the shortest form that reads back to the same double, e.g.
    // 0.1 stays "0.1".
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out_.append(buf, r.ptr);
    return *this;
}

JsonWriter& JsonWriter::fixed(double d, int decimals)
{
    separate();
    char buf[48];
    // Fixed notation with the given number of digits after the point, e.g. fixed(2.5, 2) writes
    // 2.50.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, decimals);
    out_.append(buf, r.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(bool b)
{
    separate();
    out_.append(b ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null()
{
    separate();
    out_.append("null");
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json)
{
    // raw inserts already-formed JSON verbatim but still takes part in comma placement.
    separate();
    out_.append(json);
    return *this;
}

namespace {

void appendU16(std::string& out, unsigned v)
{
    static const char* hex = "0123456789abcdef";
    out.append("\\u");
    out.push_back(hex[(v >> 12) & 15]);
    out.push_back(hex[(v >> 8) & 15]);
    out.push_back(hex[(v >> 4) & 15]);
    out.push_back(hex[v & 15]);
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i.
// Invalid bytes come back as U+FFFD, one byte consumed.
uint32_t nextCodePoint(std::string_view s, size_t& i)
{
    auto c = static_cast<unsigned char>(s[i]);
    int len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the string yields U+FFFD with only the lead byte consumed,
    // so the following bytes are rescanned on their own.
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Each continuation byte must match 10xxxxxx; its 6 payload bits are shifted into cp.
    for (int k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += len;
    return cp;
}

}  // namespace

void JsonWriter::writeString(std::string_view s)
{
    out_.push_back('"');
    // escapeSlashes and asciiOnly come from the JsonStyle the writer was built with.
    const bool slashes = style_.escapeSlashes;
    const bool ascii = style_.asciiOnly;
    size_t i = 0;
    while (i < s.size()) {
        // Copy the longest run that needs no escaping in one go.
        size_t run = i;
        while (run < s.size()) {
            auto c = static_cast<unsigned char>(s[run]);
            // Bytes at or above 0x80 stop the run only in asciiOnly mode, so the code-point branch
            // below is reached only there; otherwise UTF-8 is copied as is.
            if (c < 0x20 || c == '"' || c == '\\' || (c == '/' && slashes) || (c >= 0x80 && ascii)) break;
            ++run;
        }
        if (run > i) {
            out_.append(s.data() + i, run - i);
            i = run;
            // After a run that reaches the end, nothing is left to escape.
            if (i >= s.size()) break;
        }
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            uint32_t cp = nextCodePoint(s, i);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                appendU16(out_, 0xD800 + (cp >> 10));
                appendU16(out_, 0xDC00 + (cp & 0x3FF));
            } else {
                appendU16(out_, cp);
            }
            continue;
        }
        switch (c) {
            case '"':
                out_.append("\\\"");
                break;
            case '\\':
                out_.append("\\\\");
                break;
            case '\n':
                out_.append("\\n");
                break;
            case '\r':
                out_.append("\\r");
                break;
            case '\t':
                out_.append("\\t");
                break;
            case '\b':
                out_.append("\\b");
                break;
            case '\f':
                out_.append("\\f");
                break;
            case '/':
                out_.append("\\/");
                break;
            default:
                appendU16(out_, c);
        }
        ++i;
    }
    out_.push_back('"');
}

// ---------------------------------------------------------------- values

JsonValue JsonValue::makeBool(bool b)
{
    JsonValue v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    // Bools and numbers keep a text form so textOf can return it without formatting.
    v.text_ = b ? "true" : "false";
    return v;
}

JsonValue JsonValue::makeNumber(double d, std::string text)
{
    JsonValue v;
    v.type_ = Type::Number;
    v.number_ = d;
    // An empty text means the parser supplied none, so the shortest to_chars form of d is stored
    // instead.
    if (text.empty()) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        text.assign(buf, r.ptr);
    }
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::makeString(std::string s)
{
    JsonValue v;
    v.type_ = Type::String;
    v.text_ = std::move(s);
    return v;
}

JsonValue JsonValue::makeArray()
{
    JsonValue v;
    v.type_ = Type::Array;
    return v;
}

JsonValue JsonValue::makeObject()
{
    JsonValue v;
    v.type_ = Type::Object;
    return v;
}

std::string JsonValue::textOf() const
{
    // Scalars return their text and null the empty string; arrays and objects return their
    // serialized JSON via toJson.
    switch (type_) {
        case Type::Null:
            return {};
        case Type::Bool:
        case Type::Number:
        case Type::String:
            return text_;
        default:
            return toJson(*this);
    }
}

const JsonValue* JsonValue::find(std::string_view key) const
{
    // A linear scan in insertion order. When keys repeat, as the parser allows, the first match
    // wins; non-objects yield nullptr.
    if (type_ != Type::Object) return nullptr;
    for (const auto& [k, v] : members_) {
        if (k == key) return &v;
    }
    return nullptr;
}

void JsonValue::set(std::string key, JsonValue v)
{
    // Replaces the first member with that key in place, keeping its position; otherwise appends a
    // new member at the end.
    for (auto& [k, old] : members_) {
        if (k == key) {
            old = std::move(v);
            return;
        }
    }
    members_.emplace_back(std::move(key), std::move(v));
}

// ---------------------------------------------------------------- parser

namespace {

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    JsonParseResult run()
    {
        // Parses one value with optional whitespace around it; anything left after it is an error,
        // and error texts carry the offset where parsing stopped.
        JsonParseResult r;
        skipSpace();
        JsonValue v;
        if (!parseValue(v, 0)) {
            r.error = error_ + " at offset " + std::to_string(pos_);
            return r;
        }
        skipSpace();
        if (pos_ != s_.size()) {
            r.error = "trailing characters at offset " + std::to_string(pos_);
            return r;
        }
        r.value = std::move(v);
        return r;
    }

private:
    // Depth counts from 0 at the top; a value more than 256 levels down fails instead of recursing
    // further.
    static constexpr int kMaxDepth = 256;

    bool fail(const char* what)
    {
        // Only the first failure is recorded, so the innermost cause survives while callers unwind
        // returning false.
        if (error_.empty()) error_ = what;
        return false;
    }

    void skipSpace()
    {
        // Only the four JSON whitespace characters are skipped.
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) {
            ++pos_;
        }
    }

    bool literal(std::string_view word)
    {
        // substr clamps at the end, so a truncated word like "tru" compares unequal and fails.
        if (s_.substr(pos_, word.size()) != word) return fail("invalid literal");
        pos_ += word.size();
        return true;
    }

    bool parseValue(JsonValue& out, int depth)
    {
        if (depth > kMaxDepth) return fail("nesting too deep");
        if (pos_ >= s_.size()) return fail("unexpected end");
        char c = s_[pos_];
        switch (c) {
            case '{':
                return parseObject(out, depth);
            case '[':
                return parseArray(out, depth);
            case '"': {
                std::string str;
                if (!parseString(str)) return false;
                out = JsonValue::makeString(std::move(str));
                return true;
            }
            case 't':
                if (!literal("true")) return false;
                out = JsonValue::makeBool(true);
                return true;
            case 'f':
                if (!literal("false")) return false;
                out = JsonValue::makeBool(false);
                return true;
            case 'n':
                if (!literal("null")) return false;
                out = JsonValue();
                return true;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return parseNumber(out);
                return fail("unexpected character");
        }
    }

    bool parseNumber(JsonValue& out)
    {
        // Follows JSON number grammar: an optional minus, then 0 or a digit run without a leading
        // zero, then an optional fraction and exponent that each need at least one digit. "01"
        // stops after the 0 and leaves 1 for the caller to reject; "1." fails here.
        size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size()) return fail("bad number");
        if (s_[pos_] == '0') {
            ++pos_;
        } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        } else {
            return fail("bad number");
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            size_t digits = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            if (pos_ == digits) return fail("bad number");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            size_t digits = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            if (pos_ == digits) return fail("bad number");
        }
        std::string text(s_.substr(start, pos_ - start));
        double d = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        // Out-of-range magnitudes such as 1e999 are still accepted; the literal text is stored, so
        // writing the value back reproduces it.
        if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return fail("bad number");
        out = JsonValue::makeNumber(d, std::move(text));
        return true;
    }

    static void appendUtf8(std::string& out, uint32_t cp)
    {
        // Encodes one code point as 1 to 4 UTF-8 bytes; e.g. U+00E9 gives 0xC3 0xA9.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool hex4(uint32_t& v)
    {
        // Reads exactly four hex digits in either case into v, advancing pos_ past each one read.
        if (pos_ + 4 > s_.size()) return fail("bad escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                return fail("bad escape");
        }
        return true;
    }

    bool parseString(std::string& out)
    {
        ++pos_;  // opening quote
        while (true) {
            if (pos_ >= s_.size()) return fail("unterminated string");
            char c = s_[pos_++];
            if (c == '"') return true;
            // Raw control characters are not allowed inside JSON strings and must be escaped.
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
            if (c != '\\') {
                // Bytes other than escapes, including UTF-8 sequences, are copied unchanged.
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) return fail("unterminated string");
            char e = s_[pos_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t lo = 0;
                        if (s_.substr(pos_, 2) == "\\u") {
                            pos_ += 2;
                            if (!hex4(lo)) return false;
                            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                            } else {
                                // A high surrogate followed by a non-low escape becomes U+FFFD,
                                // and the second escape is kept as its own code point.
                                appendUtf8(out, 0xFFFD);
                                cp = lo;
                            }
                        } else {
                            cp = 0xFFFD;
                        }
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        // A lone low surrogate also becomes U+FFFD.
                        cp = 0xFFFD;
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    return fail("bad escape");
            }
        }
    }

    bool parseArray(JsonValue& out, int depth)
    {
        ++pos_;
        out = JsonValue::makeArray();
        skipSpace();
        // The empty array is handled before the loop, so a trailing comma such as [1,] still fails
        // in parseValue.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            JsonValue item;
            if (!parseValue(item, depth + 1)) return false;
            out.push(std::move(item));
            skipSpace();
            if (pos_ >= s_.size()) return fail("unterminated array");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return fail("expected , or ]");
        }
    }

    bool parseObject(JsonValue& out, int depth)
    {
        ++pos_;
        out = JsonValue::makeObject();
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            // Member names must be strings.
            if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected member name");
            std::string key;
            if (!parseString(key)) return false;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected :");
            ++pos_;
            skipSpace();
            JsonValue item;
            if (!parseValue(item, depth + 1)) return false;
            // Members are appended in source order with no duplicate check, unlike set().
            out.members().emplace_back(std::move(key), std::move(item));
            skipSpace();
            if (pos_ >= s_.size()) return fail("unterminated object");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                return true;
            }
            return fail("expected , or }");
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

JsonParseResult parseJson(std::string_view text)
{
    return Parser(text).run();
}

void writeJson(JsonWriter& w, const JsonValue& v)
{
    // Walks the tree recursively; numbers go out through raw with their stored text, so they keep
    // the exact form they were parsed with.
    switch (v.type()) {
        case JsonValue::Type::Null:
            w.null();
            break;
        case JsonValue::Type::Bool:
            w.value(v.asBool());
            break;
        case JsonValue::Type::Number:
            w.raw(v.asString());
            break;
        case JsonValue::Type::String:
            w.value(v.asString());
            break;
        case JsonValue::Type::Array:
            w.beginArray();
            for (const auto& item : v.items()) writeJson(w, item);
            w.endArray();
            break;
        case JsonValue::Type::Object:
            w.beginObject();
            for (const auto& [k, item] : v.members()) {
                w.key(k);
                writeJson(w, item);
            }
            w.endObject();
            break;
    }
}

std::string toJson(const JsonValue& v, JsonStyle style)
{
    // Builds the output in a local string through a writer with the given style and returns it.
    std::string out;
    JsonWriter w(out, style);
    writeJson(w, v);
    return out;
}

}  // namespace provsim
