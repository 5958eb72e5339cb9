#include "survey/SurveyResults.h"

#include "VezizEvuvo/GOS.h"
#include "json/JsonReader.h"

#include <algorithm>
#include <utility>

namespace {

const std::string kNotChecked = "not checked";
const std::string kNotRecorded = "not recorded";
// A check line of a page with the most embedded items a check lists fits;
// a longer line is not read, so one line never costs more than a little.
constexpr size_t kMaxLineSize = size_t(4) << 20;
// Past this a time is no count of milliseconds a long holds.
constexpr double kMaxElapsedMs = 0x1p63;

std::string tooLong()
{
    return "longer than " + std::to_string(kMaxLineSize >> 20) + " MiB";
}

std::string stringMember(const JsonValue& line, std::string_view name)
{
    const JsonValue* value = line.member(name);
    return value && value->isString() ? value->text : std::string();
}

bool hasContent(const JsonValue* value)
{
    return value && ((value->type == JsonValue::Type::Array && !value->items.empty()) || value->isString());
}

// How check found the page's policy, as validate words it.
std::string discoveryOf(const JsonValue& line)
{
    static const std::pair<const char*, const char*> kWords[] = {
        { "well-known location", "well-known" }, { "link element", "link" }, { "P3P header", "header" }, { "", "none" } };
    const JsonValue* found = line.member("discoveredBy");
    for (const auto& [word, label] : kWords) {
        if (found && found->isString() && found->text == word)
            return label;
    }
    return kNotRecorded;
}

std::string compactPolicyOf(const JsonValue& line)
{
    const JsonValue* cp = line.member("cp");
    if (!cp)
        return kNotRecorded;
    if (cp->type == JsonValue::Type::Null)
        return "no compact policy";
    const JsonValue* agrees = cp->member("agrees");
    if (!agrees || agrees->type == JsonValue::Type::Null)
        return "no full policy";
    return agrees->boolean ? "agrees" : "disagrees";
}

std::vector<std::string> compactErrorsOf(const JsonValue& line)
{
    std::vector<std::string> classes;
    const JsonValue* cp = line.member("cp");
    const JsonValue* errors = cp ? cp->member("errors") : nullptr;
    if (!errors)
        return classes;
    for (const JsonValue& error : errors->items) {
        std::string name = stringMember(error, "class");
        const std::vector<std::string>& known = SurveyResults::kCompactErrorClasses;
        if (std::find(known.begin(), known.end(), name) != known.end() && std::find(classes.begin(), classes.end(), name) == classes.end())
            classes.push_back(name);
    }
    return classes;
}

std::vector<std::string> problemsOf(const JsonValue& line, const SurveySite& site)
{
    std::vector<std::string> problems;
    const JsonValue* match = line.member("match");
    if (site.policy.empty())
        problems.push_back("no policy found");
    else if (match && match->type == JsonValue::Type::Number && match->number < 0)
        problems.push_back("policy not usable");
    else if (site.verdict == "unknown")
        problems.push_back("policy gave no verdict");
    if (hasContent(line.member("unanswered")))
        problems.push_back("fetch unanswered");
    if (hasContent(line.member("truncated")))
        problems.push_back("page truncated");
    return problems;
}

SurveySite checkedSite(const JsonValue& line, std::string source)
{
    SurveySite site;
    site.source = std::move(source);
    site.url = stringMember(line, "url");
    site.verdict = stringMember(line, "verdict");
    site.indicator = stringMember(line, "indicator");
    site.tooltip = stringMember(line, "tooltip");
    site.policy = stringMember(line, "policy");
    site.discovery = discoveryOf(line);
    site.compactPolicy = compactPolicyOf(line);
    site.compactErrors = compactErrorsOf(line);
    site.problems = problemsOf(line, site);
    if (const JsonValue* mismatches = line.member("mismatches"))
        site.mismatches = static_cast<long>(mismatches->items.size());
    const JsonValue* elapsed = line.member("elapsedMs");
    if (elapsed && elapsed->type == JsonValue::Type::Number && elapsed->number >= 0 && elapsed->number < kMaxElapsedMs)
        site.elapsedMs = static_cast<long>(elapsed->number);
    return site;
}

bool isVerdict(const std::string& word)
{
    const std::vector<std::string>& verdicts = SurveyResults::kVerdicts;
    return word != kNotChecked && std::find(verdicts.begin(), verdicts.end(), word) != verdicts.end();
}

// Counts the sites under each label; `labelsOf` gives a site's labels.
template <typename LabelsOf>
std::vector<Tally> tally(const std::vector<std::string>& labels, const std::deque<SurveySite>& sites, bool checkedOnly, LabelsOf labelsOf)
{
    std::vector<Tally> tallies;
    for (const std::string& label : labels)
        tallies.push_back({ label, 0 });
    for (const SurveySite& site : sites) {
        if (checkedOnly && site.verdict == kNotChecked)
            continue;
        for (const std::string& label : labelsOf(site)) {
            auto found = std::find_if(tallies.begin(), tallies.end(), [&](const Tally& tally) { return tally.label == label; });
            if (found != tallies.end())
                ++found->count;
        }
    }
    return tallies;
}

}

const std::vector<std::string> SurveyResults::kVerdicts = { "matched", "unmatched", "embedded-mismatch", "unknown", kNotChecked };
const std::vector<std::string> SurveyResults::kDiscoveries = { "well-known", "link", "header", "none", kNotRecorded };
const std::vector<std::string> SurveyResults::kPolicyProblems = { "no policy found", "policy not usable", "policy gave no verdict",
    "fetch unanswered", "page truncated", kNotChecked };
const std::vector<std::string> SurveyResults::kCompactErrorClasses = { "invalid-token", "missing-required", "duplicate", "suffix-not-allowed" };
const std::vector<std::string> SurveyResults::kCompactPolicyStates = { "agrees", "disagrees", "no full policy", "no compact policy", kNotRecorded };
const std::vector<std::string> SurveyResults::kTimeBins = { "under 0.1 s", "0.1-0.25 s", "0.25-0.5 s", "0.5-1 s", "1-2 s", "2-5 s", "5-10 s", "10 s or more",
    kNotRecorded };

const std::string& timeBin(std::optional<long> elapsedMs)
{
    static const long kUpperBounds[] = { 100, 250, 500, 1000, 2000, 5000, 10000 };
    const std::vector<std::string>& bins = SurveyResults::kTimeBins;
    if (!elapsedMs)
        return bins.back();
    size_t bin = 0;
    while (bin < std::size(kUpperBounds) && *elapsedMs >= kUpperBounds[bin])
        ++bin;
    return bins[bin];
}

void SurveyResults::addLine(std::string_view line, const std::string& source)
{
    if (line.find_first_not_of(" \t\r") == std::string_view::npos)
        return;
    ++m_linesRead;
    if (line.size() > kMaxLineSize) {
        m_skipped.push_back({ source, tooLong() });
        return;
    }
    std::string error;
    std::optional<JsonValue> value = parseJson(line, error);
    if (!value) {
        m_skipped.push_back({ source, "not JSON: " + error });
        return;
    }
    const JsonValue* url = value->member("url");
    if (!url || !url->isString() || url->text.empty()) {
        m_skipped.push_back({ source, "not a check line: no url" });
        return;
    }
    const JsonValue* failure = value->member("error");
    if (failure && failure->isString()) {
        SurveySite site;
        site.source = source;
        site.url = url->text;
        site.verdict = kNotChecked;
        site.error = failure->text;
        site.problems = { kNotChecked };
        addSite(std::move(site));
        return;
    }
    if (!isVerdict(stringMember(*value, "verdict"))) {
        m_skipped.push_back({ source, "not a check line: no verdict" });
        return;
    }
    addSite(checkedSite(*value, source));
}

void SurveyResults::addFile(const std::string& path)
{
    // Read a block at a time: a survey's file may be larger than memory
    // should hold, and a line past the bound is kept no further than it.
    std::string line;
    bool overlong = false;
    long number = 1;
    auto endLine = [&] {
        std::string source = path + ":" + std::to_string(number++);
        if (overlong) {
            ++m_linesRead;
            m_skipped.push_back({ source, tooLong() });
        } else {
            addLine(line, source);
        }
        line.clear();
        overlong = false;
    };
    GOS::readBlocks(GString(path == "-" ? GOS::kStandardInput : path), [&](std::string_view block) {
        while (!block.empty()) {
            size_t end = std::min(block.find('\n'), block.size());
            if (!overlong && line.size() + end <= kMaxLineSize)
                line.append(block.substr(0, end));
            else
                overlong = true;
            if (end == block.size())
                return;
            endLine();
            block.remove_prefix(end + 1);
        }
    });
    if (!line.empty() || overlong)
        endLine();
}

void SurveyResults::addSite(SurveySite site)
{
    auto known = m_siteIndex.find(site.url);
    if (known == m_siteIndex.end()) {
        const SurveySite& added = m_sites.emplace_back(std::move(site));
        m_siteIndex.emplace(added.url, m_sites.size() - 1);
        return;
    }
    // The key views the URL of the site it names: it goes with it.
    size_t index = known->second;
    m_siteIndex.erase(known);
    SurveySite& same = m_sites[index];
    m_replaced.push_back(same.source);
    same = std::move(site);
    m_siteIndex.emplace(same.url, index);
}

std::vector<Tally> SurveyResults::verdicts() const
{
    return tally(kVerdicts, m_sites, false, [](const SurveySite& site) { return std::vector { site.verdict }; });
}

std::vector<Tally> SurveyResults::discoveries() const
{
    return tally(kDiscoveries, m_sites, true, [](const SurveySite& site) { return std::vector { site.discovery }; });
}

std::vector<Tally> SurveyResults::policyProblems() const
{
    return tally(kPolicyProblems, m_sites, false, [](const SurveySite& site) { return site.problems; });
}

std::vector<Tally> SurveyResults::compactErrors() const
{
    return tally(kCompactErrorClasses, m_sites, true, [](const SurveySite& site) { return site.compactErrors; });
}

std::vector<Tally> SurveyResults::compactPolicies() const
{
    return tally(kCompactPolicyStates, m_sites, true, [](const SurveySite& site) { return std::vector { site.compactPolicy }; });
}

std::vector<Tally> SurveyResults::checkTimes() const
{
    return tally(kTimeBins, m_sites, true, [](const SurveySite& site) { return std::vector { timeBin(site.elapsedMs) }; });
}
