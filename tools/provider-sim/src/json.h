// Small JSON toolkit for the provider simulator: a streaming writer (fast enough
// for catalogue replies of hundreds of thousands of items) and a tree parser for
// the little documents the simulator receives (control API, backend requests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace provsim {

// How strings are written. Provider panels run PHP's json_encode with default
// flags, which escapes "/" as "\/" and every non-ASCII character as \uXXXX.
struct JsonStyle {
    bool escapeSlashes = false;
    bool asciiOnly = false;
};

inline constexpr JsonStyle kPlainJson{false, false};
inline constexpr JsonStyle kPhpJson{true, true};

// Appends JSON text to a string. Commas between members and elements are
// inserted automatically; the caller only balances begin/end calls.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out, JsonStyle style = kPlainJson) : out_(out), style_(style) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view k);

    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
    JsonWriter& value(int64_t n);
    JsonWriter& value(int n) { return value(static_cast<int64_t>(n)); }
    JsonWriter& value(double d);
    JsonWriter& value(bool b);
    JsonWriter& null();
    // A number with a fixed count of decimals (ratings such as 7.4).
    JsonWriter& fixed(double d, int decimals);
    // Already serialized JSON, inserted as one value.
    JsonWriter& raw(std::string_view json);

    // key(k).value(v) in one call.
    template <typename T>
    JsonWriter& member(std::string_view k, const T& v)
    {
        key(k);
        return value(v);
    }

    std::string& out() { return out_; }

private:
    void separate();
    void writeString(std::string_view s);

    std::string& out_;
    JsonStyle style_;
    std::vector<bool> first_;  // per open container: nothing written yet
    bool afterKey_ = false;
};

// Parsed JSON tree. Object members keep their order.
class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;
    static JsonValue makeBool(bool b);
    static JsonValue makeNumber(double d, std::string text = {});
    static JsonValue makeString(std::string s);
    static JsonValue makeArray();
    static JsonValue makeObject();

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }

    bool asBool() const { return bool_; }
    double asNumber() const { return number_; }
    // Strings: the text; numbers: the literal as written; booleans: "true"/"false".
    const std::string& asString() const { return text_; }
    // The value as text the way a loose reader takes it ("12" for 12, "" for null).
    std::string textOf() const;

    const std::vector<JsonValue>& items() const { return items_; }
    std::vector<JsonValue>& items() { return items_; }
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return members_; }
    std::vector<std::pair<std::string, JsonValue>>& members() { return members_; }

    // Object member lookup; nullptr when absent or not an object.
    const JsonValue* find(std::string_view key) const;
    void set(std::string key, JsonValue v);
    void push(JsonValue v) { items_.push_back(std::move(v)); }

private:
    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

struct JsonParseResult {
    std::optional<JsonValue> value;
    std::string error;  // set when value is empty
};

JsonParseResult parseJson(std::string_view text);

void writeJson(JsonWriter& w, const JsonValue& v);
std::string toJson(const JsonValue& v, JsonStyle style = kPlainJson);

}  // namespace provsim
