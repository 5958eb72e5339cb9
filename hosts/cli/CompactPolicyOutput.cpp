#include "hosts/cli/CompactPolicyOutput.h"

#include "hosts/cli/Printable.h"
#include "json/Json.h"

#include <cstdio>

namespace {

void writeTokens(JsonWriter& json, const std::vector<GString>& tokens)
{
    json.beginArray();
    for (const GString& token : tokens)
        json.value(token);
    json.endArray();
}

std::string spaced(const std::vector<GString>& tokens)
{
    std::string text;
    for (const GString& token : tokens)
        text += (text.empty() ? "" : " ") + printable(token);
    return text;
}

}

void writeCompactPolicy(JsonWriter& json, const std::optional<CompactPolicyCheck>& check)
{
    if (!check) {
        json.null();
        return;
    }
    json.beginObject().key("tokens");
    writeTokens(json, check->claimed.tokens());
    json.key("errors").beginArray();
    for (const CompactPolicy::Error& error : check->claimed.errors())
        json.beginObject().key("class").value(CompactPolicy::className(error.errorClass)).key("token").value(error.token).endObject();
    json.endArray().key("agrees");
    if (check->difference)
        json.value(check->difference->agrees());
    else
        json.null();
    CompactPolicy::Difference none;
    const CompactPolicy::Difference& difference = check->difference ? *check->difference : none;
    json.key("missing");
    writeTokens(json, difference.missing);
    json.key("extra");
    writeTokens(json, difference.extra);
    json.endObject();
}

void printCompactPolicy(const std::optional<CompactPolicyCheck>& check)
{
    if (!check) {
        std::printf("Compact policy: none\n");
        return;
    }
    std::printf("Compact policy: CP=\"%s\"\n", spaced(check->claimed.tokens()).c_str());
    for (const CompactPolicy::Error& error : check->claimed.errors())
        std::printf("  %s: %s\n", CompactPolicy::className(error.errorClass), printable(error.token).c_str());
    if (!check->difference) {
        std::printf("  Full policy: none to compare with\n");
    } else if (check->difference->agrees()) {
        std::printf("  Full policy: agrees\n");
    } else {
        std::printf("  Full policy: does not agree\n");
        if (!check->difference->missing.empty())
            std::printf("    missing: %s\n", spaced(check->difference->missing).c_str());
        if (!check->difference->extra.empty())
            std::printf("    extra: %s\n", spaced(check->difference->extra).c_str());
    }
}
