/*
 * Parses JSON with simdjson and presents values to the record factories. parse and parseJson
 * produce a root element, rootMap wraps an object root in a JsonMap, and get looks in the map's
 * own entries before scanning the parsed object and converting the hit with jsonValueOf. Arrays
 * and objects are kept as raw copies of the parser's element, which compoundText turns back into
 * minified text; like string views, these only make sense while the parser that produced them
 * lives.
 */
#include "models/json_map.h"

#include <cstring>
#include <type_traits>

namespace tavlo {

// compound() stores the element's bytes and compoundText() restores them with memcpy, which is
// only sound for a trivially copyable type of exactly this size.
static_assert(sizeof(simdjson::dom::element) == 16 && std::is_trivially_copyable_v<simdjson::dom::element>,
              "JsonValue keeps a parser element in 16 bytes");

std::string JsonValue::compoundText() const
{
    // Only compound values carry element bytes in the handle, so other kinds must not reach the
    // memcpy.
    if (kind_ != Kind::Array && kind_ != Kind::Object) return std::string();
    simdjson::dom::element element;
    std::memcpy(static_cast<void*>(&element), u_.handle, sizeof element);
    return simdjson::minify(element);
}

JsonValue jsonValueOf(simdjson::dom::element element)
{
    using T = simdjson::dom::element_type;
    switch (element.type()) {
        case T::NULL_VALUE:
            return JsonValue();
        case T::BOOL:
            return JsonValue::boolean(element.get_bool().value_unsafe());
        case T::INT64:
            return JsonValue::integer(element.get_int64().value_unsafe());
        case T::UINT64:
            return JsonValue::uinteger(element.get_uint64().value_unsafe());
        case T::DOUBLE:
            return JsonValue::real(element.get_double().value_unsafe());
        case T::STRING:
            return JsonValue::utf8(element.get_string().value_unsafe());
        case T::ARRAY:
            return JsonValue::compound(true, &element, sizeof element);
        case T::OBJECT:
            return JsonValue::compound(false, &element, sizeof element);
    }
    // Reached only for a type outside the cases above; it is read as null.
    return JsonValue();
}

JsonMap::JsonMap(std::initializer_list<std::pair<std::string_view, JsonValue>> entries)
{
    for (const auto& [key, value] : entries) set(key, value);
}

JsonMap& JsonMap::set(std::string_view key, JsonValue value)
{
    // Replacing in place keeps one entry per key, so a later set() of the same key wins.
    for (auto& entry : set_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return *this;
        }
    }
    set_.emplace_back(std::string(key), std::move(value));
    return *this;
}

JsonValue JsonMap::get(std::string_view key) const
{
    for (const auto& entry : set_)
        if (entry.first == key) return entry.second;
    // Set entries shadow the parsed object. The scan runs to the end so a duplicated key yields
    // its last value, e.g. {"a":1,"a":2} gives 2.
    if (base_) {
        bool found = false;
        simdjson::dom::element last;
        for (auto field : *base_) {
            if (field.key == key) {
                last = field.value;
                found = true;
            }
        }
        if (found) return jsonValueOf(last);
    }
    return JsonValue();
}

Result<simdjson::dom::element> parseJson(simdjson::dom::parser& parser, std::string_view text)
{
    simdjson::dom::element root;
    // The true argument lets simdjson copy the text into padded memory when the input lacks the
    // padding it needs.
    auto error = parser.parse(text.data(), text.size(), true).get(root);
    if (error)
        return Error{
            ErrorCode::NotJson,
            QStringLiteral("not well-formed JSON: %1").arg(QString::fromLatin1(simdjson::error_message(error)))};
    return root;
}

Result<JsonDocument> JsonDocument::parse(std::string_view text)
{
    JsonDocument doc;
    // The parser lives on the heap so root_, which points into the parser's memory, stays valid
    // when the document is moved.
    doc.parser_ = std::make_unique<simdjson::dom::parser>();
    auto root = parseJson(*doc.parser_, text);
    if (!root) return root.error();
    doc.root_ = *root;
    return doc;
}

Result<JsonMap> JsonDocument::rootMap() const
{
    simdjson::dom::object object;
    // get() returns a non-zero error when the root is not an object.
    if (root_.get_object().get(object))
        return Error{ErrorCode::WrongShape, QStringLiteral("the JSON text is not an object")};
    return JsonMap(object);
}

}  // namespace tavlo
