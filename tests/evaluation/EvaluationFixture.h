/*
 * Shared test setup for evaluation. A fake document source serves documents from an in-memory map
 * keyed by URL text and counts every fetch, whether it hits or misses. EvaluationTest points the
 * module directory at the shipped data before each test and runs each evaluation with its own
 * evaluator over that shared source. It returns the result code, or the exception's message, as
 * one string. Builders wrap statement content in a valid policy and rules in an APPEL rule set.
 */
#pragma once

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "evaluation/DataSchema.h"
#include "evaluation/P3PEvaluator.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Documents by URL, counting the fetches.
class FakeDocumentSource : public DocumentSource {
public:
    std::optional<GString> fetchDocument(const GURL& url) override
    {
        // The fetch is counted before the lookup, so misses are counted too.
        ++fetches[url.text().toStdString()];
        auto found = documents.find(url.text().toStdString());
        if (found == documents.end())
            return std::nullopt;
        return GString(found->second);
    }

    std::map<std::string, std::string> documents;
    std::map<std::string, int> fetches;
};

// Evaluations with the shipped data files as the module directory.
class EvaluationTest : public testing::Test {
protected:
    // Each test starts from the shipped data directory, whatever an earlier test set it to.
    void SetUp() override { Globals::setModuleDirectory(GString(sourcePath("data"))); }

    static constexpr const char* kPolicyURL = "http://www.example.com/w3c/policy.xml";

    // Evaluates; the result code, or the exception's message.
    std::string evaluate(const std::string& rules, const std::string& policy, P3PMatchRecord& record, const char* name = "")
    {
        try {
            // A new evaluator per call shares the fixture's documents map and its fetch counts.
            P3PEvaluator evaluator(documents);
            int result = evaluator.evaluate(rules.data(), rules.size(), policy.data(), policy.size(), GURL(kPolicyURL), name, record);
            return "result " + std::to_string(result);
        } catch (const GException& exception) {
            return exception.cause();
        }
    }

    // A valid policy around the given statement content.
    static std::string policyWith(const std::string& statement, const std::string& extra = "", const std::string& attributes = "")
    {
        // attributes is pasted into the POLICY start tag after the name, so it has to begin with a
        // space; extra goes between ACCESS and STATEMENT.
        return "<POLICY name=\"p\"" + attributes + "><ENTITY><DATA-GROUP><DATA ref=\"#business.name\">Example</DATA></DATA-GROUP></ENTITY>"
               "<ACCESS><nonident/></ACCESS>" + extra + "<STATEMENT>" + statement + "</STATEMENT></POLICY>";
    }

    static std::string ruleSet(const std::string& rules)
    {
        // Rules must use the appel: prefix declared here; the p3p: prefix is declared as well.
        return "<appel:RULESET xmlns:appel=\"http://www.w3.org/2001/02/APPELv1\" xmlns:p3p=\"http://www.w3.org/2000/12/P3Pv1\">"
            + rules + "</appel:RULESET>";
    }

    FakeDocumentSource documents;
};
