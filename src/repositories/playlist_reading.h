#pragma once
// Small readers shared by the files of the playlist service: UTF-8 views and JSON members.
#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

#include "models/json_map.h"

namespace playlist_detail {

inline QString qstr(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

inline std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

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
