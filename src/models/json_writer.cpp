/*
 * Builds compact JSON text by appending to a caller's std::string. appendJsonString writes text as
 * a quoted, escaped JSON string. JsonObjectWriter writes the opening brace when it is constructed,
 * then one key:value pair for each field or raw call, with commas between them, and the closing
 * brace when close() is called.
 */
#include "models/json_writer.h"

#include "models/reading_rules.h"

#include <cmath>

namespace tavlo {

namespace {

void appendEscaped(std::string& out, char c)
{
    static const char hex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
    }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8)
{
    out += '"';
    // Bytes that need no escape are copied in runs. For a"b, start is 0; the quote at i=1 flushes
    // "a", writes \" and moves start to 2; the append after the loop then adds "b". Bytes of 0x80
    // and above are never escaped, so UTF-8 sequences pass through unchanged.
    std::size_t start = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == '"' || c == '\\') {
            out.append(utf8.data() + start, i - start);
            appendEscaped(out, char(c));
            start = i + 1;
        }
    }
    out.append(utf8.data() + start, utf8.size() - start);
    out += '"';
}

void appendJsonString(std::string& out, QStringView text)
{
    // Converts to UTF-8 once and hands the bytes to the byte overload, so both overloads escape
    // the same way.
    const QByteArray utf8 = text.toUtf8();
    appendJsonString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void JsonObjectWriter::key(std::string_view k)
{
    // first_ puts a comma between pairs but never before the first key, which keeps the output
    // valid after the brace written by the constructor.
    if (!first_) out_ += ',';
    first_ = false;
    appendJsonString(out_, k);
    out_ += ':';
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view k, const QString& value)
{
    key(k);
    appendJsonString(out_, QStringView(value));
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view k, const Text& value)
{
    key(k);
    appendJsonString(out_, value.utf8());
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view k, const char* value)
{
    key(k);
    appendJsonString(out_, std::string_view(value));
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view k, bool value)
{
    key(k);
    out_ += value ? "true" : "false";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view k, double value)
{
    key(k);
    // JSON has no literal for NaN or infinity, so such values are written as null instead of text
    // that no JSON parser would accept.
    if (std::isfinite(value))
        out_ += rules::formatDouble(value);
    else
        out_ += "null";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view k, long long value)
{
    key(k);
    out_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::raw(std::string_view k, std::string_view json)
{
    key(k);
    // The text is appended as it is, with no checking, so the caller must pass well-formed JSON or
    // the whole object becomes invalid.
    out_ += json;
    return *this;
}

}  // namespace tavlo
