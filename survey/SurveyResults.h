#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One site of a survey: what its check line said, or why it was not checked.
struct SurveySite {
    std::string source;         // FILE:LINE of the line that gave it
    std::string url;
    std::string verdict;        // a check verdict, or "not checked"
    std::string indicator;
    std::string tooltip;
    std::string policy;
    std::string error;          // why a URL could not be checked
    std::string discovery;      // a label of SurveyResults::kDiscoveries
    std::string compactPolicy;  // a label of SurveyResults::kCompactPolicyStates
    std::vector<std::string> problems;       // labels of kPolicyProblems
    std::vector<std::string> compactErrors;  // each error class once
    long mismatches { 0 };
    std::optional<long> elapsedMs;
};

// A line that was not a check line, and why.
struct SkippedLine {
    std::string source;
    std::string reason;
};

// How many sites fall under one label.
struct Tally {
    std::string label;
    long count;
};

// The sites of one or more `check --json` runs, and what a report counts of
// them. A URL given again keeps its last line; every line that is no check
// line is kept aside with its reason, never fatal.
class SurveyResults {
public:
    static const std::vector<std::string> kVerdicts;
    static const std::vector<std::string> kDiscoveries;
    static const std::vector<std::string> kPolicyProblems;
    static const std::vector<std::string> kCompactErrorClasses;
    static const std::vector<std::string> kCompactPolicyStates;
    static const std::vector<std::string> kTimeBins;

    // One line of a run; `source` names it (FILE:LINE). Blank lines are no
    // lines.
    void addLine(std::string_view line, const std::string& source);
    // Every line of a file, "-" for standard input. Raises GException naming
    // the file when it cannot be read.
    void addFile(const std::string& path);

    const std::deque<SurveySite>& sites() const { return m_sites; }
    const std::vector<SkippedLine>& skipped() const { return m_skipped; }
    // The lines whose URL came again in a later line, which replaced them.
    const std::vector<std::string>& replaced() const { return m_replaced; }
    long linesRead() const { return m_linesRead; }

    std::vector<Tally> verdicts() const;
    std::vector<Tally> discoveries() const;
    // A site may have several problems, or none.
    std::vector<Tally> policyProblems() const;
    // Sites whose compact policy has at least one error of each class.
    std::vector<Tally> compactErrors() const;
    std::vector<Tally> compactPolicies() const;
    std::vector<Tally> checkTimes() const;

private:
    void addSite(SurveySite site);

    // A deque: a million sites grow it without copying them, and the URLs
    // the index views stay where they are.
    std::deque<SurveySite> m_sites;
    std::unordered_map<std::string_view, size_t> m_siteIndex; // a URL's site in m_sites
    std::vector<SkippedLine> m_skipped;
    std::vector<std::string> m_replaced;
    long m_linesRead { 0 };
};

// The label of kTimeBins a check time falls in.
const std::string& timeBin(std::optional<long> elapsedMs);
