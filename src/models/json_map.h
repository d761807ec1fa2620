#pragma once
// A string-keyed map of JSON values, as the records' fromJson factories read it: a parsed
// JSON object, optionally with some keys set or replaced (the loaders add "liked",
// "watched" and "progress", or rename provider keys), or a map built from scratch.
#include "models/json_value.h"
#include "models/result.h"

#include <simdjson.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlo {

// The reader's view of one parsed JSON value (strings stay views into the parser).
JsonValue jsonValueOf(simdjson::dom::element element);

class JsonMap {
public:
    JsonMap() = default;
    explicit JsonMap(simdjson::dom::object base) : base_(base) {}
    JsonMap(std::initializer_list<std::pair<std::string_view, JsonValue>> entries);

    // Sets or replaces a key; the value's strings must outlive the map's use.
    JsonMap& set(std::string_view key, JsonValue value);
    // The value under the key; absent when missing or null. A key that occurs twice in the
    // object gives its last value.
    JsonValue get(std::string_view key) const;

private:
    std::optional<simdjson::dom::object> base_;
    std::vector<std::pair<std::string, JsonValue>> set_;
};

// Parses JSON text into a DOM it owns. Move-only.
class JsonDocument {
public:
    static Result<JsonDocument> parse(std::string_view text);

    simdjson::dom::element root() const { return root_; }
    // The root as a map, or WrongShape when it is not an object.
    Result<JsonMap> rootMap() const;

private:
    JsonDocument() = default;
    std::unique_ptr<simdjson::dom::parser> parser_;
    simdjson::dom::element root_;
};

// Parses with a caller's parser (reused between calls on one thread). The text is copied
// into padded memory when needed.
Result<simdjson::dom::element> parseJson(simdjson::dom::parser& parser, std::string_view text);

}  // namespace tavlo
