#pragma once
// One JSON value as the record readers see it, without tying the records' headers to the
// JSON parser. Strings are views: whatever they point into must outlive the reading.
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavlo {

class JsonValue {
public:
    enum class Kind : std::uint8_t {
        Absent,  // no such key, or JSON null
        Bool,
        Int,     // an integer literal that fits in 64 signed bits
        UInt,    // an integer literal above the signed range
        Double,  // a literal with a fraction or an exponent
        Utf8,    // a JSON string, as UTF-8 bytes
        QText,   // a JSON string already held as a QString (shared, not copied)
        Array,
        Object,
    };

    JsonValue() = default;
    static JsonValue boolean(bool v) { JsonValue j(Kind::Bool); j.b_ = v; return j; }
    static JsonValue integer(std::int64_t v) { JsonValue j(Kind::Int); j.i_ = v; return j; }
    static JsonValue uinteger(std::uint64_t v) { JsonValue j(Kind::UInt); j.u_ = v; return j; }
    static JsonValue real(double v) { JsonValue j(Kind::Double); j.d_ = v; return j; }
    static JsonValue utf8(std::string_view v) { JsonValue j(Kind::Utf8); j.s_ = v; return j; }
    // The QString must outlive the value.
    static JsonValue text(const QString& v) { JsonValue j(Kind::QText); j.q_ = &v; return j; }
    // An array or object, given by its compact JSON text.
    static JsonValue compound(bool isArray, std::string jsonText)
    {
        JsonValue j(isArray ? Kind::Array : Kind::Object);
        j.raw_ = std::make_shared<const std::string>(std::move(jsonText));
        return j;
    }

    Kind kind() const { return kind_; }
    bool isAbsent() const { return kind_ == Kind::Absent; }
    bool isString() const { return kind_ == Kind::Utf8 || kind_ == Kind::QText; }
    bool isNumber() const { return kind_ == Kind::Int || kind_ == Kind::UInt || kind_ == Kind::Double; }

    bool asBool() const { return b_; }
    std::int64_t asInt() const { return i_; }
    std::uint64_t asUInt() const { return u_; }
    double asDouble() const { return d_; }
    std::string_view asUtf8() const { return s_; }
    const QString& asQString() const { return *q_; }
    // Compact JSON text of an array or object.
    const std::string& compoundText() const { return *raw_; }

private:
    explicit JsonValue(Kind k) : kind_(k) {}

    Kind kind_ = Kind::Absent;
    union {
        bool b_;
        std::int64_t i_ = 0;
        std::uint64_t u_;
        double d_;
        const QString* q_;
    };
    std::string_view s_;
    std::shared_ptr<const std::string> raw_;
};

}  // namespace tavlo
