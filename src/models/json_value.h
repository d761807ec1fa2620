#pragma once
// One JSON value as the record readers see it, without tying the records' headers to the
// JSON parser. Strings, lists and objects are views into the parsed document (or into the
// caller's data): whatever they point into must outlive the reading. Trivially copyable.
#include <QString>

#include <cstdint>
#include <cstring>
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
    static JsonValue boolean(bool v)
    {
        JsonValue j(Kind::Bool);
        j.u_.b = v;
        return j;
    }
    static JsonValue integer(std::int64_t v)
    {
        JsonValue j(Kind::Int);
        j.u_.i = v;
        return j;
    }
    static JsonValue uinteger(std::uint64_t v)
    {
        JsonValue j(Kind::UInt);
        j.u_.u = v;
        return j;
    }
    static JsonValue real(double v)
    {
        JsonValue j(Kind::Double);
        j.u_.d = v;
        return j;
    }
    static JsonValue utf8(std::string_view v)
    {
        JsonValue j(Kind::Utf8);
        j.u_.s = {v.data(), v.size()};
        return j;
    }
    // The QString must outlive the value.
    static JsonValue text(const QString& v)
    {
        JsonValue j(Kind::QText);
        j.u_.q = &v;
        return j;
    }

    Kind kind() const { return kind_; }
    bool isAbsent() const { return kind_ == Kind::Absent; }
    bool isString() const { return kind_ == Kind::Utf8 || kind_ == Kind::QText; }
    bool isNumber() const { return kind_ == Kind::Int || kind_ == Kind::UInt || kind_ == Kind::Double; }

    bool asBool() const { return u_.b; }
    std::int64_t asInt() const { return u_.i; }
    std::uint64_t asUInt() const { return u_.u; }
    double asDouble() const { return u_.d; }
    std::string_view asUtf8() const { return std::string_view(u_.s.data, u_.s.size); }
    const QString& asQString() const { return *u_.q; }
    // Compact JSON text of a list or object.
    std::string compoundText() const;

    // A list or object of the parsed document (see json_map.h), kept as its parser handle.
    static JsonValue compound(bool isArray, const void* handle, std::size_t handleSize)
    {
        JsonValue j(isArray ? Kind::Array : Kind::Object);
        std::memcpy(j.u_.handle, handle, handleSize < sizeof j.u_.handle ? handleSize : sizeof j.u_.handle);
        return j;
    }
    const void* compoundHandle() const { return u_.handle; }

private:
    explicit JsonValue(Kind k) : kind_(k) {}

    union Payload {
        bool b;
        std::int64_t i = 0;
        std::uint64_t u;
        double d;
        struct {
            const char* data;
            std::size_t size;
        } s;
        const QString* q;
        alignas(8) unsigned char handle[16];
    } u_;
    Kind kind_ = Kind::Absent;
};

}  // namespace tavlo
