// The saved form of a kept guide: one JSON object, written and checked on reading.
#include "catalog/xmltv_guide.h"

#include "models/json_map.h"
#include "models/json_writer.h"

#include <simdjson.h>

#include <cstdio>

#include "catalog/xmltv_text.h"

namespace tavlo::xmltv {

// Writes the header fields first and then a "channels" object that maps each key to a list of
// [start,stop,title,description] arrays, in the same shape and field names that decode checks.
std::string Guide::encode() const
{
    // The size guess is 256 bytes for the header, plus the key and 8 bytes of quotes and brackets
    // per channel, plus the two texts and 36 bytes for numbers and punctuation per programme. The
    // reserve adds a sixteenth for escapes: a guess of 320 reserves 340.
    std::size_t estimate = 256;
    for (const auto& [key, channel] : channels_) {
        estimate += key.size() + 8;
        for (const auto& p : channel.programmes) estimate += p.title.size() + p.description.size() + 36;
    }
    std::string out;
    out.reserve(estimate + estimate / 16);
    char hex[17];
    // Always writes exactly 16 zero-padded lowercase hex digits, which is the only form decode
    // accepts; a fingerprint of 255 is written as "00000000000000ff".
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(keysFingerprint));
    out += "{\"format\":\"tavlo-xmltv\",\"version\":1,\"savedAt\":";
    appendJsonString(out, QStringView(savedAt));
    out += ",\"from\":" + std::to_string(window.from) + ",\"to\":" + std::to_string(window.to) + ",\"keys\":\"" + hex +
           "\",\"channels\":{";
    bool firstChannel = true;
    for (const auto& [key, channel] : channels_) {
        if (!firstChannel) out += ',';
        firstChannel = false;
        appendJsonString(out, std::string_view(key));
        out += ":[";
        bool first = true;
        for (const auto& p : channel.programmes) {
            if (!first) out += ',';
            first = false;
            out += '[';
            out += std::to_string(p.start);
            out += ',';
            out += std::to_string(p.stop);
            out += ',';
            appendJsonString(out, p.title);
            out += ',';
            appendJsonString(out, p.description);
            out += ']';
        }
        out += ']';
    }
    out += "}}";
    return out;
}

// Any check that fails returns a WrongShape error that names the first problem found, so nothing
// of a partly read guide is returned.
Result<Guide> Guide::decode(std::string_view json, std::size_t descriptionBudget)
{
    const auto bad = [](const char* what) {
        return Error{ErrorCode::WrongShape, QStringLiteral("the saved guide is unusable: %1").arg(QLatin1String(what))};
    };
    simdjson::dom::parser parser;
    auto root = parseJson(parser, json);
    if (!root) return root.error();
    simdjson::dom::object object;
    if (root->get_object().get(object)) return bad("not an object");
    std::string_view format, savedAt, keys;
    std::int64_t version = 0, from = 0, to = 0;
    simdjson::dom::object channels;
    if (object["format"].get(format) || format != "tavlo-xmltv") return bad("not a saved guide");
    if (object["version"].get(version) || version != 1) return bad("an unknown version");
    if (object["savedAt"].get(savedAt) || object["from"].get(from) || object["to"].get(to) ||
        object["keys"].get(keys) || object["channels"].get(channels))
        return bad("a missing or mistyped field");
    // Only digits and lowercase a to f are accepted, so uppercase hex is rejected. A bad character
    // adds 0 and clears hexOk, and the loop still runs to the end before the whole key is refused.
    // "00000000000000ff" reads as 255.
    bool hexOk = keys.size() == 16;
    std::uint64_t fingerprint = 0;
    for (char c : keys) {
        int v = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (v < 0) hexOk = false;
        fingerprint = fingerprint * 16 + std::uint64_t(v < 0 ? 0 : v);
    }
    if (!hexOk) return bad("a bad channel fingerprint");

    Guide guide;
    // The budget is set on the guide before any programme text is kept.
    guide.descriptionBudget = descriptionBudget;
    guide.window = Window{from, to};
    guide.keysFingerprint = fingerprint;
    guide.savedAt = QString::fromUtf8(savedAt.data(), qsizetype(savedAt.size()));
    // One bad channel or programme fails the whole guide. A channel must be a list under a
    // non-empty key.
    for (auto field : channels) {
        simdjson::dom::array list;
        if (field.value.get_array().get(list)) return bad("a channel that is not a list");
        if (field.key.empty()) return bad("an empty channel key");
        auto& programmes = guide.programmesOf(std::string(field.key));
        programmes.reserve(list.size());
        for (simdjson::dom::element element : list) {
            simdjson::dom::array item;
            // A programme must be a list of exactly four items: two integers, then two strings,
            // with stop not earlier than start. A programme whose stop equals its start is
            // accepted.
            if (element.get_array().get(item) || item.size() != 4)
                return bad("a programme that is not [start,stop,title,description]");
            Programme p;
            std::int64_t start = 0, stop = 0;
            std::string_view title, description;
            if (item.at(0).get(start) || item.at(1).get(stop) || item.at(2).get(title) || item.at(3).get(description) ||
                stop < start)
                return bad("a mistyped programme");
            p.start = start;
            p.stop = stop;
            p.title = guide.keepText(title);
            p.description = guide.keepDescription(description);
            programmes.push_back(p);
        }
    }
    // This runs once, after every channel has been filled.
    guide.finish();
    return guide;
}

}  // namespace tavlo::xmltv
