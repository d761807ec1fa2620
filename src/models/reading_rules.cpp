#include "models/reading_rules.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tavlo::rules {

// Without a precision, std::to_chars writes the shortest digits that read back to the same double,
// so 0.1 stays "0.1" and not a long binary expansion. Traces: 7.0 gives fixed "7", which becomes
// "7.0"; 1e21 gives scientific "1e+21"; 0.000001 equals 1e-6, is not below the bound, and stays
// fixed as "0.000001".
std::string formatDouble(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // The == test is true for both +0 and -0, so signbit is what keeps "-0.0" apart from "0.0".
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    const double magnitude = std::fabs(value);
    // Only magnitudes of 1e21 or more, or below 1e-6, switch to exponent form; everything between
    // is written in fixed form.
    if (magnitude >= 1e21 || magnitude < 1e-6) {
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        std::string s(buf, res.ptr);
        // "1.5e-07" → "1.5e-7"
        const auto e = s.find('e');
        // The loop stops while one exponent digit is left, so an exponent of zero stays "e+0" and
        // is never emptied.
        if (e != std::string::npos) {
            std::size_t digits = e + 2;  // after the sign
            while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
        }
        return s;
    }
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // Fixed form of a whole value has no point, for example 100.0 gives "100", so ".0" is added to
    // keep it readable as a real.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// Each kind is handled, Absent included, which writes "null". QText is converted to UTF-8 through
// toStdString. Lists and objects use compoundText, which tests show as compact text: [1, 2]
// becomes "[1,2]".
void appendTextOf(std::string& out, const JsonValue& value)
{
    using K = JsonValue::Kind;
    char buf[32];
    switch (value.kind()) {
        case K::Absent:
            out += "null";
            break;
        case K::Bool:
            out += value.asBool() ? "true" : "false";
            break;
        case K::Int: {
            auto r = std::to_chars(buf, buf + sizeof buf, value.asInt());
            out.append(buf, r.ptr);
            break;
        }
        case K::UInt: {
            auto r = std::to_chars(buf, buf + sizeof buf, value.asUInt());
            out.append(buf, r.ptr);
            break;
        }
        case K::Double:
            out += formatDouble(value.asDouble());
            break;
        case K::Utf8:
            out += value.asUtf8();
            break;
        case K::QText:
            out += value.asQString().toStdString();
            break;
        case K::Array:
        case K::Object:
            out += value.compoundText();
            break;
    }
}

// Utf8 values are returned as the view asUtf8 gives, without copying. Every other non-absent kind
// is formatted into scratch, so the view returned then points into scratch and is only good until
// scratch changes or is destroyed.
std::string_view textOfUtf8(const JsonValue& value, std::string& scratch, std::string_view fallback)
{
    if (value.isAbsent()) return fallback;
    if (value.kind() == JsonValue::Kind::Utf8) return value.asUtf8();
    scratch.clear();
    appendTextOf(scratch, value);
    return scratch;
}

namespace {

// Used by textOf for the kinds without a shortcut of their own: UInt, Double, Array and Object. It
// formats to UTF-8 first and then builds the QString with makeText.
QString numberText(const JsonValue& value, Arena* arena)
{
    std::string s;
    appendTextOf(s, value);
    return makeText(s, arena);
}

}  // namespace

// Absent values, which include JSON null, give the text "null".
QString textOf(const JsonValue& value, Arena* arena)
{
    return textOf(value, QStringLiteral("null"), arena);
}

// An empty JSON string is not absent, so it gives empty text and not the fallback. QText values
// are returned as they are, without conversion.
QString textOf(const JsonValue& value, const QString& fallback, Arena* arena)
{
    using K = JsonValue::Kind;
    switch (value.kind()) {
        case K::Absent:
            return fallback;
        case K::Utf8:
            return makeText(value.asUtf8(), arena);
        case K::QText:
            return value.asQString();
        case K::Bool:
            return value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
        case K::Int: {
            // Small ids and counts are the common case: format without a temporary string.
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, value.asInt());
            return makeText(std::string_view(buf, std::size_t(r.ptr - buf)), arena);
        }
        default:
            return numberText(value, arena);
    }
}

// These words end the typeError messages. Int and UInt share a word, and so do Utf8 and QText, so
// the message does not show how a value is stored. "?" is returned only for a value outside the
// listed enumerators.
const char* kindName(JsonValue::Kind kind)
{
    using K = JsonValue::Kind;
    switch (kind) {
        case K::Absent:
            return "null";
        case K::Bool:
            return "a boolean";
        case K::Int:
        case K::UInt:
            return "an integer";
        case K::Double:
            return "a real number";
        case K::Utf8:
        case K::QText:
            return "a string";
        case K::Array:
            return "a list";
        case K::Object:
            return "an object";
    }
    return "?";
}

// Example: key "cover" holding an integer gives the message "cover" must be a string, not an
// integer. The key is decoded as UTF-8, while `expected` and the kind word are read as Latin-1.
Error typeError(std::string_view key, const char* expected, const JsonValue& got)
{
    return Error{ErrorCode::TypeError,
                 QStringLiteral("\"%1\" must be %2, not %3")
                     .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QString::fromLatin1(expected),
                          QString::fromLatin1(kindName(got.kind())))};
}

// Example: missingKey("url") gives the message "url" is required, with code MissingKey.
Error missingKey(std::string_view key)
{
    return Error{ErrorCode::MissingKey,
                 QStringLiteral("\"%1\" is required").arg(QString::fromUtf8(key.data(), qsizetype(key.size())))};
}

// Unlike textOf, numbers, booleans, lists and objects all fail here with TypeError. An empty
// string is accepted and stays empty.
Result<QString> text(const JsonValue& value, std::string_view key, const QString& fallback, Arena* arena)
{
    switch (value.kind()) {
        case JsonValue::Kind::Absent:
            return fallback;
        case JsonValue::Kind::Utf8:
            return makeText(value.asUtf8(), arena);
        case JsonValue::Kind::QText:
            return value.asQString();
        default:
            return typeError(key, "a string", value);
    }
}

// Only a real JSON boolean counts. 1 and "true" both fail with TypeError instead of being read as
// true.
Result<bool> flag(const JsonValue& value, std::string_view key)
{
    switch (value.kind()) {
        case JsonValue::Kind::Absent:
            return false;
        case JsonValue::Kind::Bool:
            return value.asBool();
        default:
            return typeError(key, "a boolean", value);
    }
}

// Only the Double kind is accepted. The literal 1 is read as Int and fails, while 1.0 is accepted.
Result<double> number(const JsonValue& value, std::string_view key)
{
    switch (value.kind()) {
        case JsonValue::Kind::Absent:
            return 0.0;
        case JsonValue::Kind::Double:
            return value.asDouble();
        default:
            return typeError(key, "a real number", value);
    }
}

// Both absent values and values whose text is empty give "Unknown". Any other kind is formatted
// with textOf, so 12 gives "12" and false gives "false".
QString title(const JsonValue& value, Arena* arena)
{
    if (value.isAbsent()) return QStringLiteral("Unknown");
    QString t = textOf(value, arena);
    if (t.isEmpty()) return QStringLiteral("Unknown");
    return t;
}

// Follows the same branches as textOf but produces Text. Int digits are built in a stack buffer
// and passed to Text directly, without going through the arena. QText values are wrapped as they
// are.
Text recordTextOf(const JsonValue& value, std::string_view fallback, Arena* arena)
{
    switch (value.kind()) {
        case JsonValue::Kind::Absent:
            return makeRecordText(fallback, arena);
        case JsonValue::Kind::Utf8:
            return makeRecordText(value.asUtf8(), arena);
        case JsonValue::Kind::QText:
            return Text(value.asQString());
        case JsonValue::Kind::Int: {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, value.asInt());
            return Text(std::string_view(buf, std::size_t(r.ptr - buf)));
        }
        default: {
            std::string s;
            appendTextOf(s, value);
            return makeRecordText(s, arena);
        }
    }
}

// Anything that is neither absent nor a string fails before formatting. So only absent values and
// strings reach recordTextOf, and the result is either the fallback or the string's own text.
Result<Text> recordText(const JsonValue& value, std::string_view key, std::string_view fallback, Arena* arena)
{
    if (!value.isAbsent() && !value.isString()) return typeError(key, "a string", value);
    return recordTextOf(value, fallback, arena);
}

// The "null" fallback passed to recordTextOf is never used, because absent values are caught
// first. Both absent values and empty text give "Unknown".
Text recordTitle(const JsonValue& value, Arena* arena)
{
    if (!value.isAbsent()) {
        Text t = recordTextOf(value, "null", arena);
        if (!t.isEmpty()) return t;
    }
    return Text(std::string_view("Unknown"));
}

}  // namespace tavlo::rules
