/*
 * Reads check lines from files or standard input into one record per URL and tallies those records
 * under fixed label lists for the report. addFile splits each block into lines and holds no more
 * of a line than the size bound. addLine then ignores blank lines and skips lines that are too
 * long, unreadable or without a known verdict, recording a reason for each. Lines with an error
 * become "not checked" sites, and all others pass through checkedSite. addSite keeps the sites in
 * order of first appearance, and a later line for the same URL replaces the earlier one in place.
 * The tallies count over these sites, some of them over checked sites only.
 */
#include "survey/SurveyResults.h"

#include "VezizEvuvo/GOS.h"
#include "pagecheck/PageCheck.h"
#include "survey/CheckLine.h"

#include <algorithm>
#include <utility>

namespace {

const std::string kNotChecked = "not checked";
const std::string kNotRecorded = "not recorded";
// A check line of a page with the most embedded items a check lists fits;
// a longer line is not read, so one line never costs more than a little.
constexpr size_t kMaxLineSize = size_t(4) << 20;

std::string tooLong()
{
    return "longer than " + std::to_string(kMaxLineSize >> 20) + " MiB";
}

// How check found the page's policy, as validate words it.
const std::pair<Discovery, const char*> kDiscoveryLabels[] = {
    { Discovery::WellKnownLocation, "well-known" }, { Discovery::LinkElement, "link" }, { Discovery::P3PHeader, "header" }, { Discovery::None, "none" } };

// Lists the labels in the order of kDiscoveryLabels, with "not recorded" last for lines that lack
// the key.
std::vector<std::string> discoveryLabels()
{
    std::vector<std::string> labels;
    for (const auto& [discovery, label] : kDiscoveryLabels)
        labels.push_back(label);
    labels.push_back(kNotRecorded);
    return labels;
}

std::string discoveryOf(const CheckLine& line)
{
    // Comparing the optional with a value is false when the line has no discovery, which falls
    // through to "not recorded". Discovery::None still reads "none".
    for (const auto& [discovery, label] : kDiscoveryLabels) {
        if (line.discovery == discovery)
            return label;
    }
    return kNotRecorded;
}

std::string compactPolicyOf(const CheckLine& line)
{
    // This test must come first, because a line of an earlier version also has no compactPolicy
    // and would otherwise count as "no compact policy".
    if (!line.compactPolicyRecorded)
        return kNotRecorded;
    if (!line.compactPolicy)
        return "no compact policy";
    if (!line.compactPolicy->agrees)
        return "no full policy";
    return *line.compactPolicy->agrees ? "agrees" : "disagrees";
}

std::vector<std::string> compactErrorsOf(const CheckLine& line)
{
    std::vector<std::string> classes;
    if (!line.compactPolicy)
        return classes;
    // Keeps only the listed classes, each once, in order of first appearance. For example, errors
    // duplicate, duplicate, foo give ["duplicate"].
    for (const CheckLine::CompactPolicyError& error : line.compactPolicy->errors) {
        const std::vector<std::string>& known = SurveyResults::kCompactErrorClasses;
        if (std::find(known.begin(), known.end(), error.errorClass) != known.end()
            && std::find(classes.begin(), classes.end(), error.errorClass) == classes.end())
            classes.push_back(error.errorClass);
    }
    return classes;
}

std::vector<std::string> problemsOf(const CheckLine& line)
{
    std::vector<std::string> problems;
    // Only one of the first three problems applies, tested in this order: an empty policy, then a
    // negative match, then the no-policy verdict. The fetch and truncation problems add to it
    // independently, so a site has between zero and three problems.
    if (line.policy.empty())
        problems.push_back("no policy found");
    else if (line.match && *line.match < 0)
        problems.push_back("policy not usable");
    else if (line.verdict == verdictWord(StatusIcon::NoPolicy))
        problems.push_back("policy gave no verdict");
    if (!line.unanswered.empty())
        problems.push_back("fetch unanswered");
    if (line.truncated)
        problems.push_back("page truncated");
    return problems;
}

SurveySite checkedSite(CheckLine line, std::string source)
{
    // The derived fields are computed before the strings are moved out, because problemsOf reads
    // the line's policy and verdict.
    SurveySite site;
    site.source = std::move(source);
    site.discovery = discoveryOf(line);
    site.compactPolicy = compactPolicyOf(line);
    site.compactErrors = compactErrorsOf(line);
    site.problems = problemsOf(line);
    site.mismatches = static_cast<long>(line.mismatches.size());
    site.elapsedMs = line.elapsedMs;
    site.url = std::move(line.url);
    site.verdict = std::move(line.verdict);
    site.indicator = std::move(line.indicator);
    site.tooltip = std::move(line.tooltip);
    site.policy = std::move(line.policy);
    return site;
}

bool isVerdict(const std::string& word)
{
    const std::vector<std::string>& verdicts = SurveyResults::kVerdicts;
    // "not checked" is excluded because it belongs only to lines that carry an error. A line
    // without an error that claims it is skipped.
    return word != kNotChecked && std::find(verdicts.begin(), verdicts.end(), word) != verdicts.end();
}

// Counts the sites under each label; `labelsOf` gives a site's labels.
template <typename LabelsOf>
std::vector<Tally> tally(const std::vector<std::string>& labels, const std::deque<SurveySite>& sites, bool checkedOnly, LabelsOf labelsOf)
{
    // The tallies keep the order of the labels and start at zero, so labels nobody has still
    // appear. A site label outside the list is not counted.
    std::vector<Tally> tallies;
    for (const std::string& label : labels)
        tallies.push_back({ label, 0 });
    for (const SurveySite& site : sites) {
        // Sites of failed URLs are left out when checkedOnly is set.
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

const std::vector<std::string> SurveyResults::kVerdicts = { verdictWord(StatusIcon::Matched), verdictWord(StatusIcon::UnMatched),
    verdictWord(StatusIcon::EmbeddedMismatch), verdictWord(StatusIcon::NoPolicy), kNotChecked };
const std::vector<std::string> SurveyResults::kDiscoveries = discoveryLabels();
const std::vector<std::string> SurveyResults::kPolicyProblems = { "no policy found", "policy not usable", "policy gave no verdict",
    "fetch unanswered", "page truncated", kNotChecked };
const std::vector<std::string> SurveyResults::kCompactErrorClasses = { "invalid-token", "missing-required", "duplicate", "suffix-not-allowed" };
const std::vector<std::string> SurveyResults::kCompactPolicyStates = { "agrees", "disagrees", "no full policy", "no compact policy", kNotRecorded };
const std::vector<std::string> SurveyResults::kTimeBins = { "under 0.1 s", "0.1-0.25 s", "0.25-0.5 s", "0.5-1 s", "1-2 s", "2-5 s", "5-10 s", "10 s or more",
    kNotRecorded };

const std::string& timeBin(std::optional<long> elapsedMs)
{
    // Each bound is the exclusive upper end of its bin. For example, 99 ms is "under 0.1 s", 250
    // ms is "0.25-0.5 s", and 10000 ms or more is "10 s or more".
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
    // A line of only spaces, tabs and carriage returns does not count as read.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos)
        return;
    ++m_linesRead;
    // The size bound is tested before parsing, so an oversized line is never parsed.
    if (line.size() > kMaxLineSize) {
        m_skipped.push_back({ source, tooLong() });
        return;
    }
    std::string why;
    std::optional<CheckLine> checked = CheckLine::read(line, why);
    if (!checked) {
        m_skipped.push_back({ source, why });
        return;
    }
    if (checked->error) {
        // A failed URL's site has only its URL, source, error and the "not checked" verdict and
        // problem, and its other fields stay empty.
        SurveySite site;
        site.source = source;
        site.url = std::move(checked->url);
        site.verdict = kNotChecked;
        site.error = std::move(*checked->error);
        site.problems = { kNotChecked };
        addSite(std::move(site));
        return;
    }
    if (!isVerdict(checked->verdict)) {
        m_skipped.push_back({ source, "not a check line: no verdict" });
        return;
    }
    addSite(checkedSite(std::move(*checked), source));
}

void SurveyResults::addFile(const std::string& path)
{
    // Read a block at a time: a survey's file may be larger than memory
    // should hold, and a line past the bound is kept no further than it.
    std::string line;
    bool overlong = false;
    long number = 1;
    // Every line ending advances the number, blank lines included, so each source "path:N" gives
    // the line's position in the file.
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
    // "-" reads standard input.
    GOS::readBlocks(GString(path == "-" ? GOS::kStandardInput : path), [&](std::string_view block) {
        while (!block.empty()) {
            // end is the position of the next newline, or the block's size when the line runs on
            // past the block.
            size_t end = std::min(block.find('\n'), block.size());
            // Once appending would pass the bound, the rest of that line is dropped. The line
            // still counts as one read line and one skipped line.
            if (!overlong && line.size() + end <= kMaxLineSize)
                line.append(block.substr(0, end));
            else
                overlong = true;
            // A line without its newline continues into the next block.
            if (end == block.size())
                return;
            endLine();
            block.remove_prefix(end + 1);
        }
    });
    // Handles a last line that has no closing newline.
    if (!line.empty() || overlong)
        endLine();
}

void SurveyResults::addSite(SurveySite site)
{
    auto known = m_siteIndex.find(site.url);
    if (known == m_siteIndex.end()) {
        // Appending to a deque leaves the earlier elements where they are, so the index entries
        // that refer to them stay valid.
        const SurveySite& added = m_sites.emplace_back(std::move(site));
        m_siteIndex.emplace(added.url, m_sites.size() - 1);
        return;
    }
    // The key views the URL of the site it names: it goes with it.
    size_t index = known->second;
    // The old entry is erased before the move that replaces its URL, and the new URL is added
    // afterwards. The site keeps its first position, and the replaced line's source is recorded.
    m_siteIndex.erase(known);
    SurveySite& same = m_sites[index];
    m_replaced.push_back(same.source);
    same = std::move(site);
    m_siteIndex.emplace(same.url, index);
}

std::vector<Tally> SurveyResults::verdicts() const
{
    // Counts every site, including those whose check failed.
    return tally(kVerdicts, m_sites, false, [](const SurveySite& site) { return std::vector { site.verdict }; });
}

std::vector<Tally> SurveyResults::discoveries() const
{
    return tally(kDiscoveries, m_sites, true, [](const SurveySite& site) { return std::vector { site.discovery }; });
}

std::vector<Tally> SurveyResults::policyProblems() const
{
    // Includes failed URLs, which count under the "not checked" problem.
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
    // Checked sites are binned by timeBin, and those without a time count as "not recorded".
    return tally(kTimeBins, m_sites, true, [](const SurveySite& site) { return std::vector { timeBin(site.elapsedMs) }; });
}
