#pragma once
#include "models/m3u_extras.h"
#include "models/model_common.h"
#include "models/program_model.h"

#include <memory>

// One live channel.
struct ChannelModel {
    tavlo::Text id;                  // "stream_id": text of
    tavlo::Text title;               // "name": title rule, then every "=" removed
    tavlo::Text icon;                // "stream_icon": text, default ""
    tavlo::Text containerExtension;  // "container_extension": text, default "ts"
    tavlo::Text categoryId;          // "category_id": text of, default ""
    tavlo::Text m3uUrl;              // "m3u_url": text, default "" (M3U playlists only)
    // The channel's key in an XMLTV programme guide: the tvg-id of its M3U entry, or the
    // "epg_channel_id" of an Xtream Codes channel ("" when it has none). Not read by fromJson.
    tavlo::Text epgId;
    // Not read from JSON: the stream headers, archive and guide hints of its M3U entry;
    // null when the entry has none (and for Xtream Codes channels).
    tavlo::M3UExtrasPtr m3uExtras;
    bool tvArchive = false;  // "tv_archive": true only for the JSON number 1
    bool liked = false;      // "liked": flag
    bool watched = false;    // "watched": flag
    // Not read from JSON: the live channels screen keeps the current programme and the next
    // ones here (replaced whole, never changed in place). Null until it does; a pointer, as
    // few of a catalogue's channels ever have one.
    std::shared_ptr<const ProgramList> programs;

    struct Fields {
        tavlo::JsonValue stream_id, name, stream_type, stream_icon, added, container_extension, tv_archive, category_id,
            m3u_url, liked, watched;
        static Fields of(const tavlo::JsonMap& map);
    };
    static tavlo::Result<std::shared_ptr<ChannelModel>> fromJson(const tavlo::JsonMap& map,
                                                                 tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<ChannelModel>> fromFields(const Fields& f, tavlo::Arena* arena = nullptr);
    std::string toJson() const;
};

using ChannelPtr = std::shared_ptr<ChannelModel>;
using ChannelList = QList<ChannelPtr>;
