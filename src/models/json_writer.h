#pragma once
// Compact JSON output of records (the catalogue tool prints them; tests compare them).
#include "models/text.h"

#include <QString>

#include <string>
#include <string_view>

namespace tavlo {

// Appends `text` as a quoted JSON string in UTF-8.
void appendJsonString(std::string& out, QStringView text);
void appendJsonString(std::string& out, std::string_view utf8);

// Writes one object: {"key":value,...}. Call close() once at the end.
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    JsonObjectWriter& field(std::string_view key, const QString& value);
    JsonObjectWriter& field(std::string_view key, const Text& value);
    JsonObjectWriter& field(std::string_view key, bool value);
    JsonObjectWriter& field(std::string_view key, double value);
    JsonObjectWriter& field(std::string_view key, long long value);
    JsonObjectWriter& field(std::string_view key, const char* value);
    // A value that is already JSON text.
    JsonObjectWriter& raw(std::string_view key, std::string_view json);
    void close() { out_ += '}'; }

private:
    void key(std::string_view key);
    std::string& out_;
    bool first_ = true;
};

}  // namespace tavlo
