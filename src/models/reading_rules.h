#pragma once
// The rules by which record fields are taken from JSON values:
//   text of  – any value becomes text (12 → "12", 7.5 → "7.5", true → "true"); absent gives
//              the fallback, or "null" when there is none;
//   text     – a JSON string or absent (absent gives the fallback); any other type fails;
//   flag     – a JSON boolean or absent (false); any other type fails;
//   number   – a JSON real (a literal with a fraction or exponent) or absent (0.0); any other
//              type fails;
//   title    – absent or empty text gives "Unknown", anything else its text.
// "Absent" also covers JSON null.
#include "models/json_value.h"
#include "models/result.h"
#include "models/arena.h"

#include <string>
#include <string_view>

namespace tavlo::rules {

// Text forms of numbers as the provider's JSON wrote them: integers without a fraction,
// reals with at least one fractional digit ("7.0"), very large or small reals with an
// exponent ("1e+21", "1.5e-7").
std::string formatDouble(double value);
// Appends the text form of a non-absent value in UTF-8.
void appendTextOf(std::string& out, const JsonValue& value);
// The UTF-8 text form; `scratch` holds it when it is not already a view of the input.
std::string_view textOfUtf8(const JsonValue& value, std::string& scratch, std::string_view fallback = "null");

QString textOf(const JsonValue& value, Arena* arena = nullptr);
QString textOf(const JsonValue& value, const QString& fallback, Arena* arena = nullptr);
Result<QString> text(const JsonValue& value, std::string_view key, const QString& fallback, Arena* arena = nullptr);
Result<bool> flag(const JsonValue& value, std::string_view key);
Result<double> number(const JsonValue& value, std::string_view key);
QString title(const JsonValue& value, Arena* arena = nullptr);

// The same rules for record text kept in UTF-8 (see text.h): in `arena` when one is given,
// which must then be the arena the record is made in.
Text recordTextOf(const JsonValue& value, std::string_view fallback, Arena* arena);
Result<Text> recordText(const JsonValue& value, std::string_view key, std::string_view fallback, Arena* arena);
Text recordTitle(const JsonValue& value, Arena* arena);

// The error a rule reports for a key holding the wrong type.
Error typeError(std::string_view key, const char* expected, const JsonValue& got);
Error missingKey(std::string_view key);
const char* kindName(JsonValue::Kind kind);

}  // namespace tavlo::rules
