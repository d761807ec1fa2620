#pragma once
// Failures travel as values: a Result holds either the value or an Error.
#include <QString>

#include <utility>
#include <variant>

namespace tavlo {

enum class ErrorCode {
    TypeError,   // a key holds a JSON type its reading rule does not accept
    MissingKey,  // a required key is absent
    NotJson,     // the text is not well-formed JSON
    WrongShape,  // well-formed JSON of the wrong shape (an object where a list belongs, ...)
    BadValue,    // a value of the right type that cannot be used (a date that does not parse, ...)
};

struct Error {
    ErrorCode code = ErrorCode::BadValue;
    QString message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }

    // The error; only valid when !ok().
    const Error& error() const { return std::get<1>(v_); }

    T valueOr(T fallback) && { return ok() ? std::get<0>(std::move(v_)) : std::move(fallback); }

private:
    std::variant<T, Error> v_;
};

}  // namespace tavlo
