#pragma once
// Small readers shared by the files of the playlist service: UTF-8 views, JSON members and
// the notice for a value that could not be saved.
#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <string_view>

#include "models/json_map.h"
#include "repositories/save_result.h"
#include "repositories/ui_ports.h"
#include "repositories/util_repository.h"

namespace playlist_detail {

// A value kept between runs that could not be saved: the user is told, and the run goes on
// with the value in memory.
// The notice follows when the disk refuses the save; nothing waits for it.
inline void noticeIfNotSaved(const UiContext& context, QCoro::Task<SaveResult> saving)
{
    UtilRepository::noticeIfNotSaved(std::move(saving), context.dialogs);
}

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
