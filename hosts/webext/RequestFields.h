#pragma once

#include "VezizEvuvo/GException.h"
#include "json/JsonReader.h"

#include <string>

// A request's stored choice as its number, checked against the values
// there are; raises GException for any other.
template<typename Value, size_t count>
Value pickValue(const JsonValue& request, const char* name, const Value (&values)[count])
{
    const JsonValue* given = request.member(name);
    for (Value value : values) {
        if (given && given->type == JsonValue::Type::Number && given->number == static_cast<double>(value))
            return value;
    }
    GTHROW(std::string("the request needs a known '") + name + "'");
}

// A request's box; raises GException when it is not true or false.
inline bool pickBoolean(const JsonValue& request, const char* name)
{
    const JsonValue* given = request.member(name);
    if (!given || given->type != JsonValue::Type::Boolean)
        GTHROW(std::string("the request needs '") + name + "', true or false");
    return given->boolean;
}
