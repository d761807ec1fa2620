#pragma once
// Small readers shared by the files of the playlist service: UTF-8 views and JSON members.
#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

#include "core/text_util.h"
#include "models/json_map.h"

namespace playlist_detail {

// The shared string conversions, under this namespace too.
using ::qstr;
using ::view;

inline std::optional<tavlo::JsonMap> objectOf(simdjson::dom::element element)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    return tavlo::JsonMap(object);
}

inline std::optional<simdjson::dom::element> member(simdjson::dom::element object, std::string_view key)
{
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS || value.is_null()) return std::nullopt;
    return value;
}

}  // namespace playlist_detail
