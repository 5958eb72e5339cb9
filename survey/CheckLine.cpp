/*
 * Turns a checked page into one flat, serializable line and reads it back. CheckLine::of gathers
 * the page's indicator, main match record, embedded items, unanswered fetches, cookies and
 * compact-policy comparison. json() writes the url and then either the error alone or, through
 * writeChecked, every checked member in a fixed order. read parses such a line and requires only a
 * non-empty url; readChecked then fills the rest leniently, so a member of the wrong type reads as
 * empty, false or absent rather than failing. Optional values travel as JSON null, and whether a
 * cp member is present is kept apart from its value.
 */
#include "survey/CheckLine.h"

#include "json/Json.h"
#include "json/JsonReader.h"
#include "pagecheck/PageCheck.h"
#include "pagecheck/PageCookies.h"
#include "policyref/PolicyCache.h"
#include "record/P3PMatchInfo.h"

#include <algorithm>
#include <cmath>

namespace {

using Type = JsonValue::Type;

// Counts beyond this are no count a check makes; reading them as it keeps
// a hostile number from overflowing a long.
constexpr double kMaxCount = 0x1p62;
// Past this a time is no count of milliseconds a long holds.
constexpr double kMaxElapsedMs = 0x1p63;

// Copies each GString into a std::string for the line's plain storage.
std::vector<std::string> texts(const std::vector<GString>& strings)
{
    std::vector<std::string> result;
    for (const GString& text : strings)
        result.push_back(text.toStdString());
    return result;
}

void writeTexts(JsonWriter& json, const std::vector<std::string>& texts)
{
    json.beginArray();
    for (const std::string& text : texts)
        json.value(text);
    json.endArray();
}

// Absent optionals are written as explicit nulls, so the key still appears in every checked line.
void writeOptional(JsonWriter& json, const std::optional<long>& number)
{
    if (number)
        json.value(*number);
    else
        json.null();
}

void writeOptional(JsonWriter& json, const std::optional<std::string>& text)
{
    if (text)
        json.value(*text);
    else
        json.null();
}

// A missing member and a member of another type both read as an empty string.
std::string textOf(const JsonValue& object, std::string_view name)
{
    const JsonValue* value = object.member(name);
    return value && value->isString() ? value->text : std::string();
}

// Only a real JSON true counts; a missing member, a string "true" or the number 1 all read as
// false.
bool flagOf(const JsonValue& object, std::string_view name)
{
    const JsonValue* value = object.member(name);
    return value && value->type == Type::Boolean && value->boolean;
}

std::optional<long> countOf(const JsonValue& object, std::string_view name)
{
    const JsonValue* value = object.member(name);
    if (!value || value->type != Type::Number)
        return std::nullopt;
    // Numbers are clamped to plus or minus 2^62 and then floored: 3.7 gives 3, -2.5 gives -3 and
    // 1e30 gives 2^62, so the cast to long cannot overflow.
    return static_cast<long>(std::floor(std::clamp(value->number, -kMaxCount, kMaxCount)));
}

// Each item of an array member, read by `read`; an item of another type
// reads as empty, so that counts stay what the line says.
template <typename Item, typename Read>
std::vector<Item> itemsOf(const JsonValue& object, std::string_view name, Read read)
{
    std::vector<Item> items;
    if (const JsonValue* array = object.member(name)) {
        for (const JsonValue& item : array->items)
            items.push_back(read(item));
    }
    return items;
}

std::vector<std::string> textsOf(const JsonValue& object, std::string_view name)
{
    return itemsOf<std::string>(object, name, [](const JsonValue& item) { return item.isString() ? item.text : std::string(); });
}

std::optional<CheckLine::CompactPolicyResult> compactPolicyOf(const JsonValue& cp)
{
    // A null cp means no compact policy was checked, which stays distinct from an object with
    // empty lists.
    if (cp.type == Type::Null)
        return std::nullopt;
    CheckLine::CompactPolicyResult policy;
    policy.tokens = textsOf(cp, "tokens");
    policy.errors = itemsOf<CheckLine::CompactPolicyError>(cp, "errors", [](const JsonValue& error) {
        return CheckLine::CompactPolicyError { textOf(error, "class"), textOf(error, "token") };
    });
    // agrees stays unset when it is missing or null, matching how write emits it when no
    // comparison was made.
    if (const JsonValue* agrees = cp.member("agrees"); agrees && agrees->type != Type::Null)
        policy.agrees = agrees->boolean;
    policy.missing = textsOf(cp, "missing");
    policy.extra = textsOf(cp, "extra");
    return policy;
}

// Fills what a checked page's line holds besides its URL and error.
void readChecked(const JsonValue& object, CheckLine& line)
{
    line.location = textOf(object, "location");
    line.verdict = textOf(object, "verdict");
    line.indicator = textOf(object, "indicator");
    line.tooltip = textOf(object, "tooltip");
    line.policy = textOf(object, "policy");
    line.match = countOf(object, "match");
    line.mismatches = textsOf(object, "mismatches");
    line.sound = countOf(object, "sound");
    line.embedded = itemsOf<CheckLine::EmbeddedItem>(object, "embedded", [](const JsonValue& item) {
        // An embedded item without a numeric match falls back to P3PMatchRecord::Unknown rather
        // than staying absent.
        return CheckLine::EmbeddedItem { textOf(item, "url"), textOf(item, "type"), textOf(item, "policy"),
            countOf(item, "match").value_or(P3PMatchRecord::Unknown) };
    });
    if (const JsonValue* truncated = object.member("truncated"); truncated && truncated->isString())
        line.truncated = truncated->text;
    // Only a string discoveredBy is passed to discoveryNamed; otherwise discovery stays unset.
    if (const JsonValue* discovery = object.member("discoveredBy"); discovery && discovery->isString())
        line.discovery = discoveryNamed(discovery->text);
    const JsonValue* elapsed = object.member("elapsedMs");
    // The time is accepted only within [0, 2^63) and truncated toward zero, so 12.9 becomes 12; a
    // negative or oversized value leaves elapsedMs unset.
    if (elapsed && elapsed->type == Type::Number && elapsed->number >= 0 && elapsed->number < kMaxElapsedMs)
        line.elapsedMs = static_cast<long>(elapsed->number);
    line.unanswered = itemsOf<CheckLine::Unanswered>(object, "unanswered", [](const JsonValue& fetch) {
        return CheckLine::Unanswered { textOf(fetch, "url"), textOf(fetch, "cause") };
    });
    line.cookies = itemsOf<CheckLine::Cookie>(object, "cookies", [](const JsonValue& cookie) {
        return CheckLine::Cookie { textOf(cookie, "name"), textOf(cookie, "domain"), textOf(cookie, "path"), flagOf(cookie, "fromThisSite"),
            textOf(cookie, "policy"), flagOf(cookie, "blocked"), flagOf(cookie, "pending"), textOf(cookie, "action") };
    });
    line.cookieBlocked = flagOf(object, "cookieBlocked");
    const JsonValue* cp = object.member("cp");
    // compactPolicyRecorded tells whether the key existed at all, even as null; compactPolicy
    // holds a value only for a non-null cp.
    line.compactPolicyRecorded = cp != nullptr;
    if (cp)
        line.compactPolicy = compactPolicyOf(*cp);
}

void writeChecked(JsonWriter& json, const CheckLine& line)
{
    // Writes the same keys readChecked reads, with absent optionals as null.
    json.key("location").value(line.location);
    json.key("verdict").value(line.verdict);
    json.key("indicator").value(line.indicator);
    json.key("tooltip").value(line.tooltip);
    json.key("policy").value(line.policy);
    json.key("match");
    writeOptional(json, line.match);
    json.key("mismatches");
    writeTexts(json, line.mismatches);
    json.key("sound");
    writeOptional(json, line.sound);
    json.key("embedded").beginArray();
    for (const CheckLine::EmbeddedItem& item : line.embedded)
        json.beginObject().key("url").value(item.url).key("type").value(item.type).key("policy").value(item.policy).key("match").value(item.match).endObject();
    json.endArray();
    json.key("truncated");
    writeOptional(json, line.truncated);
    // A line without discovery is written with the words for Discovery::None rather than null.
    json.key("discoveredBy").value(discoveryWords(line.discovery.value_or(Discovery::None)));
    json.key("elapsedMs");
    writeOptional(json, line.elapsedMs);
    json.key("unanswered").beginArray();
    for (const CheckLine::Unanswered& fetch : line.unanswered)
        json.beginObject().key("url").value(fetch.url).key("cause").value(fetch.cause).endObject();
    json.endArray();
    json.key("cookies").beginArray();
    for (const CheckLine::Cookie& cookie : line.cookies) {
        json.beginObject();
        json.key("name").value(cookie.name);
        json.key("domain").value(cookie.domain);
        json.key("path").value(cookie.path);
        json.key("fromThisSite").value(cookie.fromThisSite);
        json.key("policy").value(cookie.policy);
        json.key("blocked").value(cookie.blocked);
        json.key("pending").value(cookie.pending);
        json.key("action").value(cookie.action);
        json.endObject();
    }
    json.endArray();
    json.key("cookieBlocked").value(line.cookieBlocked);
    json.key("cp");
    // cp is always written, as null or an object, so a line read back has compactPolicyRecorded
    // set.
    CheckLine::CompactPolicyResult::write(json, line.compactPolicy);
}

}

CheckLine::Cookie CheckLine::Cookie::of(const CookieObservation& cookie)
{
    // Each cookie's policy is looked up in the shared PolicyCache by name, value, domain and path;
    // the value itself is not stored in the line.
    GString policy = PolicyCache::the().lookupCookiePolicy(cookie.name, cookie.value, cookie.domain, cookie.path).text();
    return { cookie.name.toStdString(), cookie.domain.toStdString(), cookie.path.toStdString(), cookie.fromThisSite, policy.toStdString(),
        cookie.blocked, cookie.pending, PageCookies::actionName(PageCookies::action(cookie)) };
}

std::optional<CheckLine::CompactPolicyResult> CheckLine::CompactPolicyResult::of(const std::optional<CompactPolicyCheck>& check)
{
    // No check yields no result, which write emits as null.
    if (!check)
        return std::nullopt;
    CompactPolicyResult policy;
    policy.tokens = texts(check->claimed.tokens());
    for (const CompactPolicy::Error& error : check->claimed.errors())
        policy.errors.push_back({ CompactPolicy::className(error.errorClass), error.token.toStdString() });
    // Without a difference, only the claimed tokens and their errors are kept; agrees stays unset,
    // and missing and extra stay empty.
    if (check->difference) {
        policy.agrees = check->difference->agrees();
        policy.missing = texts(check->difference->missing);
        policy.extra = texts(check->difference->extra);
    }
    return policy;
}

void CheckLine::CompactPolicyResult::write(JsonWriter& json, const std::optional<CompactPolicyResult>& compactPolicy)
{
    if (!compactPolicy) {
        json.null();
        return;
    }
    json.beginObject().key("tokens");
    writeTexts(json, compactPolicy->tokens);
    json.key("errors").beginArray();
    for (const CompactPolicyError& error : compactPolicy->errors)
        json.beginObject().key("class").value(error.errorClass).key("token").value(error.token).endObject();
    json.endArray().key("agrees");
    if (compactPolicy->agrees)
        json.value(*compactPolicy->agrees);
    else
        json.null();
    json.key("missing");
    writeTexts(json, compactPolicy->missing);
    json.key("extra");
    writeTexts(json, compactPolicy->extra);
    json.endObject();
}

CheckLine CheckLine::of(const CheckedPage& page)
{
    P3PMatchInfo& store = page.store;
    // The main record supplies the policy URL, match and mismatches used below, including the
    // policy URL for the compact-policy comparison.
    P3PMatchRecord record = store.mainRecord();
    CheckLine line;
    line.url = page.url.text().toStdString();
    line.location = page.location;
    line.verdict = verdictWord(page.indicator.icon);
    line.indicator = statusIconName(page.indicator.icon, page.indicator.cookieVariant);
    line.tooltip = page.indicator.tooltip.toStdString();
    line.policy = record.policyURL.text().toStdString();
    line.match = record.match;
    for (const GString& mismatch : record.mismatches)
        line.mismatches.push_back(mismatch.toStdString());
    line.sound = page.sound;
    for (const GURL& item : store.embeddedItemURLs())
        line.embedded.push_back({ item.text().toStdString(), store.itemType(item).toStdString(), store.itemPolicyURL(item).text().toStdString(),
            store.itemMatch(item) });
    // truncated is set only when documentCutName gives a name for the store's cut state.
    if (const char* cut = documentCutName(store.truncated()))
        line.truncated = cut;
    line.discovery = page.discovery;
    // The raw count of page.elapsed is stored in elapsedMs.
    line.elapsedMs = static_cast<long>(page.elapsed.count());
    for (const P3PMatchInfo::Unanswered& fetch : store.unanswered())
        line.unanswered.push_back({ fetch.url.toStdString(), fetch.cause.toStdString() });
    for (const CookieObservation& cookie : store.cookieObservations())
        line.cookies.push_back(Cookie::of(cookie));
    // cookieBlocked mirrors the indicator's cookie variant, not the per-cookie blocked flags.
    line.cookieBlocked = page.indicator.cookieVariant;
    line.compactPolicy = CompactPolicyResult::of(CompactPolicyCheck::ofPage(page.landed, record.policyURL));
    return line;
}

CheckLine CheckLine::failed(std::string_view url, std::string_view cause)
{
    // A failed line carries only its url and cause; json() then writes just those two keys.
    CheckLine line;
    line.url = url;
    line.error = cause;
    return line;
}

std::string CheckLine::json() const
{
    JsonWriter json;
    json.beginObject().key("url").value(url);
    // An error suppresses every checked member in the output.
    if (error)
        json.key("error").value(*error);
    else
        writeChecked(json, *this);
    json.endObject();
    return json.text();
}

std::optional<CheckLine> CheckLine::read(std::string_view text, std::string& why)
{
    std::string error;
    std::optional<JsonValue> object = parseJson(text, error);
    if (!object) {
        why = "not JSON: " + error;
        return std::nullopt;
    }
    const JsonValue* url = object->member("url");
    // A line without a non-empty string url is refused with a reason in `why`; `why` is left
    // untouched on success.
    if (!url || !url->isString() || url->text.empty()) {
        why = "not a check line: no url";
        return std::nullopt;
    }
    CheckLine line;
    line.url = url->text;
    // Any error member marks the line as failed; a non-string one gives an empty cause.
    if (const JsonValue* failure = object->member("error"))
        line.error = failure->isString() ? failure->text : std::string();
    // Checked members are read even for a failed line, so a line holding both keeps both, though
    // json() writes only the error.
    readChecked(*object, line);
    return line;
}
