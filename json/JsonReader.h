#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One JSON value read from text: plain C++ values, so that callers never see
// the parser's library.
struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object };

    Type type { Type::Null };
    bool boolean { false };
    double number { 0 };
    std::string text;
    std::vector<JsonValue> items;     // an array's, or an object's values
    std::vector<std::string> names;   // an object's names, beside its values

    // The object's member of that name, the last when given twice; null
    // when absent or not an object.
    const JsonValue* member(std::string_view name) const;
    bool isString() const { return type == Type::String; }
};

// Parses one JSON text, strictly as RFC 8259 writes it (UTF-8, no comments).
// Nothing when it is not JSON or nests deeper than kMaxJsonDepth; `error`
// then says why. A number past a double's range is an infinity or zero.
std::optional<JsonValue> parseJson(std::string_view text, std::string& error);

constexpr int kMaxJsonDepth = 64;
