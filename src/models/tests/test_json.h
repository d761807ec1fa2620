#pragma once
// Helpers for tests: parse a JSON object literal and keep its document alive.
#include "models/json_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testjson {

struct ParsedMap {
    std::shared_ptr<tavlo::JsonDocument> doc;
    tavlo::JsonMap map;
};

inline ParsedMap parse(const std::string& json)
{
    auto doc = tavlo::JsonDocument::parse(json);
    if (!doc) {
        ADD_FAILURE() << "bad test JSON: " << json;
        return {};
    }
    auto holder = std::make_shared<tavlo::JsonDocument>(std::move(doc).value());
    auto map = holder->rootMap();
    if (!map) {
        ADD_FAILURE() << "test JSON is not an object: " << json;
        return {holder, {}};
    }
    return {holder, *map};
}

}  // namespace testjson
