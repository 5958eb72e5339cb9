#pragma once

#include "survey/SurveyResults.h"

#include <string>
#include <vector>

class JsonWriter;

// What the pages captured in one year show.
struct YearFigures {
    std::string year;  // a label of SurveyResults::years()
    long pages;        // checked or not
    long checked;
    long withPolicy;
    long withCompactPolicy;
    std::vector<Tally> verdicts;
    std::vector<Tally> compactErrors;    // pages whose compact policy has an error of the class
    std::vector<Tally> compactAgreement; // the compact policy against the full policy
};

// One compact policy as sent, and by whom.
struct SentCompactPolicy {
    std::string tokens; // one space apart
    long sites;         // URLs that sent it
    long pages;         // captures that did
    std::string firstYear;
    std::string lastYear;
};

// The time axis of a survey of archived pages: its figures year by year
// and the compact policies sent most. Empty when no line carries a capture
// date, so that a survey of the live web reads as it always did.
class SurveyYears {
public:
    static constexpr size_t kMostSent = 20;

    explicit SurveyYears(const SurveyResults& results);

    bool empty() const { return m_years.empty(); }
    const std::vector<YearFigures>& years() const { return m_years; }
    // The kMostSent sent by the most sites, most first.
    const std::vector<SentCompactPolicy>& mostSent() const { return m_mostSent; }

    // "years" and "commonCompactPolicies", as keys of the object `json` is in.
    void writeJson(JsonWriter& json) const;

private:
    std::vector<YearFigures> m_years;
    std::vector<SentCompactPolicy> m_mostSent;
};
