/*
 * Turns the sites of a SurveyResults into figures for each capture year and a ranking of the
 * compact policies sent most, and writes both as JSON. The constructor builds one YearFigures for
 * each label of results.years() through figuresOf. Then, only if there is at least one year, it
 * ranks the compact policies of all sites with sentMost. sentMost holds views into the sites'
 * strings only while it runs and returns its own copies. writeJson emits the year array first and
 * the policy array after it.
 */
#include "survey/SurveyYears.h"

#include "json/Json.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

long sum(const std::vector<Tally>& tallies)
{
    long total = 0;
    for (const Tally& tally : tallies)
        total += tally.count;
    return total;
}

YearFigures figuresOf(const SurveyResults& results, const std::string& year)
{
    // pages sums every verdict tally, so with 7 sites under other verdicts and 3 under "not
    // checked", pages is 10 and checked is 7.
    YearFigures figures { year, 0, 0, 0, 0, results.verdicts(year), results.compactErrors(year), results.compactPolicies(year) };
    figures.pages = sum(figures.verdicts);
    figures.checked = figures.pages - countOf(figures.verdicts, "not checked");
    figures.withPolicy = std::count_if(results.sites().begin(), results.sites().end(),
        [&](const SurveySite& site) { return site.year == year && !site.policy.empty(); });
    // A site counts as having a compact policy when its agreement label is one of these three; any
    // other label of the tally is left out.
    figures.withCompactPolicy = countOf(figures.compactAgreement, "agrees") + countOf(figures.compactAgreement, "disagrees") +
                                countOf(figures.compactAgreement, "no full policy");
    return figures;
}

bool isYear(const std::string& label)
{
    // A year label starts with a digit. firstYear and lastYear compare labels as strings, which
    // orders them by year when they have the same number of digits, e.g. "1999" < "2003".
    return !label.empty() && label.front() >= '0' && label.front() <= '9';
}

std::vector<SentCompactPolicy> sentMost(const SurveyResults& results)
{
    struct Senders {
        std::unordered_set<std::string_view> urls;
        long pages { 0 };
        std::string firstYear;
        std::string lastYear;
    };
    // Keys and URLs here are views into the sites' strings, valid while `results` lives, and are
    // copied into std::string before returning. sites counts distinct URLs; pages counts every
    // site line that sent the tokens.
    std::map<std::string_view, Senders> sent;
    for (const SurveySite& site : results.sites()) {
        if (!site.compactTokens)
            continue;
        Senders& senders = sent[*site.compactTokens];
        senders.urls.insert(site.url);
        ++senders.pages;
        if (isYear(site.year)) {
            if (senders.firstYear.empty() || site.year < senders.firstYear)
                senders.firstYear = site.year;
            // An empty lastYear compares below every year, so the first year seen sets it.
            senders.lastYear = std::max(senders.lastYear, site.year);
        }
    }
    std::vector<SentCompactPolicy> policies;
    for (const auto& [tokens, senders] : sent)
        policies.push_back({ std::string(tokens), static_cast<long>(senders.urls.size()), senders.pages, senders.firstYear, senders.lastYear });
    // Ties go by pages, then by the tokens, so that a report is the same
    // for the same lines.
    auto most = std::min(policies.size(), SurveyYears::kMostSent);
    // Tokens are map keys and so unique, which makes the comparison a strict total order;
    // partial_sort is not stable and needs that for a repeatable result.
    std::partial_sort(policies.begin(), policies.begin() + static_cast<long>(most), policies.end(),
        [](const SentCompactPolicy& a, const SentCompactPolicy& b) {
            return a.sites != b.sites ? a.sites > b.sites : a.pages != b.pages ? a.pages > b.pages : a.tokens < b.tokens;
        });
    policies.resize(most);
    return policies;
}

void writeTallies(JsonWriter& json, const char* name, const std::vector<Tally>& tallies)
{
    json.key(name).beginObject();
    for (const Tally& tally : tallies)
        json.key(tally.label).value(tally.count);
    json.endObject();
}

}

SurveyYears::SurveyYears(const SurveyResults& results)
{
    for (const std::string& year : results.years())
        m_years.push_back(figuresOf(results, year));
    // With no year, mostSent stays empty too, so writeJson writes two empty arrays.
    if (!m_years.empty())
        m_mostSent = sentMost(results);
}

void SurveyYears::writeJson(JsonWriter& json) const
{
    json.key("years").beginArray();
    for (const YearFigures& year : m_years) {
        json.beginObject().key("year").value(year.year).key("pages").value(year.pages).key("checked").value(year.checked);
        json.key("withPolicy").value(year.withPolicy).key("withCompactPolicy").value(year.withCompactPolicy);
        writeTallies(json, "verdicts", year.verdicts);
        writeTallies(json, "compactPolicyErrors", year.compactErrors);
        writeTallies(json, "compactPolicyAgreement", year.compactAgreement);
        json.endObject();
    }
    json.endArray().key("commonCompactPolicies").beginArray();
    for (const SentCompactPolicy& policy : m_mostSent) {
        json.beginObject().key("cp").value(policy.tokens).key("sites").value(policy.sites).key("pages").value(policy.pages);
        json.key("firstYear").value(policy.firstYear).key("lastYear").value(policy.lastYear).endObject();
    }
    json.endArray();
}
