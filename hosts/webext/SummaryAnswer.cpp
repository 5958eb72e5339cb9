/*
 * Builds the JSON answer for a record's summary: the policy URL, the summary page, and the cached
 * policy text cut to kMaxSource bytes, with "sourceTruncated" saying whether it was cut.
 */
#include "hosts/webext/SummaryAnswer.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"
#include "json/Json.h"
#include "policyref/PolicyCache.h"
#include "record/P3PMatchRecord.h"
#include "summary/SummaryPage.h"

#include <algorithm>

namespace {

// A policy's text in an answer, at most: the summary page shares the answer.
constexpr size_t kMaxSource = 512 * 1024;

}

std::string summaryAnswer(const P3PMatchRecord& record)
{
    if (record.policyURL.isEmpty())
        GTHROW("the page has no policy to summarise");
    JsonWriter json;
    json.beginObject().key("policy").value(record.policyURL.text()).key("page").value(buildSummaryPage(record)).key("source");
    GString file = PolicyCache::the().cachedFileName(record.policyURL);
    std::string source;
    if (!file.isEmpty() && GOS::readFile(file, XmlNode::kMaxDocumentSize, source)) {
        bool cut = source.size() > kMaxSource;
        // The cut can split a UTF-8 sequence, and the writer then puts U+FFFD for the broken tail.
        source.resize(std::min(source.size(), kMaxSource));
        json.value(source).key("sourceTruncated").value(cut);
    } else {
        // When there is no cached file, or it cannot be read, the answer gives "source": null and
        // leaves out "sourceTruncated".
        json.null();
    }
    json.endObject();
    return json.text();
}
