/*
 * Parses JSON text into a JsonValue tree through json-glib, after a cheap scan of the raw text
 * caps how deeply brackets nest, so the recursive conversion below never goes deeper than
 * kMaxJsonDepth levels. parseJson runs that scan, lets the parser load the whole text, then
 * converts the root node into a JsonValue. Objects keep their member names and values in two
 * parallel vectors, which member() searches in order. Every failure comes back as an empty
 * optional with a message in `error`.
 */
#include "hosts/common/JsonReader.h"

// Only this file sees glib: its GString and GList would clash with the
// utility library's.
#include <json-glib/json-glib.h>

namespace {

// The parser recurses once a level: a hostile line of brackets must not
// reach it.
bool nestsWithin(std::string_view text, int limit)
{
    // Counts opening brackets outside strings; inside a string a backslash skips the next
    // character, so an escaped quote cannot end the string early. Tracing `[{"a":"]"}]` with a
    // limit of 1: '[' gives depth 1, '{' gives depth 2, which is over 1, so the scan fails; the
    // ']' inside the string is never counted.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Recurses once per array or object level, which is why parseJson bounds the depth first.
void convert(JsonNode* node, JsonValue& out)
{
    switch (json_node_get_node_type(node)) {
    case JSON_NODE_NULL:
        out.type = JsonValue::Type::Null;
        return;
    case JSON_NODE_VALUE: {
        GType type = json_node_get_value_type(node);
        if (type == G_TYPE_BOOLEAN) {
            out.type = JsonValue::Type::Boolean;
            out.boolean = json_node_get_boolean(node);
        } else if (type == G_TYPE_STRING) {
            out.type = JsonValue::Type::String;
            out.text = json_node_get_string(node);
        } else {
            out.type = JsonValue::Type::Number;
            out.number = json_node_get_double(node);
        }
        return;
    }
    case JSON_NODE_ARRAY: {
        out.type = JsonValue::Type::Array;
        JsonArray* array = json_node_get_array(node);
        guint length = json_array_get_length(array);
        // The array's slots are sized first and each element is converted in place.
        out.items.resize(length);
        for (guint i = 0; i < length; ++i)
            convert(json_array_get_element(array, i), out.items[i]);
        return;
    }
    case JSON_NODE_OBJECT: {
        out.type = JsonValue::Type::Object;
        JsonObject* object = json_node_get_object(node);
        GList* names = json_object_get_members(object);
        for (GList* name = names; name; name = name->next) {
            const char* key = static_cast<const char*>(name->data);
            // The name and an empty value are appended together, so names[i] always pairs with
            // items[i], which member() relies on.
            out.names.emplace_back(key);
            out.items.emplace_back();
            convert(json_object_get_member(object, key), out.items.back());
        }
        g_list_free(names);
        return;
    }
    }
}

}

// Linear scan that returns the first member with that name; it returns null both for a missing
// name and for a value that is not an object.
const JsonValue* JsonValue::member(std::string_view name) const
{
    if (type != Type::Object)
        return nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return &items[i];
    }
    return nullptr;
}

std::optional<JsonValue> parseJson(std::string_view text, std::string& error)
{
    // The depth is checked on the raw text before the parser sees it, so a deeply nested input
    // never reaches the parser's own recursion.
    if (!nestsWithin(text, kMaxJsonDepth)) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    JsonParser* parser = json_parser_new();
    GError* failure = nullptr;
    std::optional<JsonValue> value;
    // The length is passed explicitly, so the view need not end in a NUL character.
    if (!json_parser_load_from_data(parser, text.data(), static_cast<gssize>(text.size()), &failure)) {
        error = failure->message;
        g_error_free(failure);
    } else if (!json_parser_get_root(parser)) {
        error = "no JSON value";
    } else {
        convert(json_parser_get_root(parser), value.emplace());
    }
    // The parser is released on all three paths, and only after conversion has finished reading
    // its nodes.
    g_object_unref(parser);
    return value;
}
