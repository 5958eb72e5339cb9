#pragma once

#include "VezizEvuvo/GString.h"
#include "record/P3PMatchRecord.h"

#include <functional>

// The policy summary page and the status sentence, built from a record's
// summary fields and two templates of the module directory
// ("PolicySummary.html" and "PolicyStatement.html").
//
// A template marker is "##Key##@format@": it is replaced by what the value
// provider gives for (key, format), and vanishes when the value is absent.
// Values from the policy are HTML-escaped in the page, and only http and
// https URIs become links there. Safe on any thread; reads only the record.

using ValueProvider = std::function<GString(const GString& key, const GString& format)>;

GString expandTemplate(const GString& text, const ValueProvider& provider);

enum class SummaryOutput { Page, PlainText };
GString pageValue(const GString& key, const GString& format, const P3PMatchRecord& record, SummaryOutput output);
GString statementValue(const GString& key, const GString& format, const SummaryStatement& statement, int number);

// The finished page; empty when the page template cannot be read.
GString buildSummaryPage(const P3PMatchRecord& record);
// The one- or two-line sentence for the indicator's tooltip; plain text.
GString buildStatusText(const P3PMatchRecord& record);
// Replaces every "#opt-out#" by a link to `url`.
GString insertOptOutLinks(const GString& page, const GString& url);

// printf-style formatting of a template's format with %s, %d and %% only;
// missing arguments are empty, so no template can make it misbehave.
struct FormatArgument {
    FormatArgument(const GString& text) : text(text) { }
    FormatArgument(const char* text) : text(text) { }
    FormatArgument(int number) : text(number) { }
    GString text;
};
GString formatMarker(const GString& format, std::initializer_list<FormatArgument> arguments = {});

// Writes the summary page of `record` to a new file of its own, "summary"
// followed by a unique part and ".html", in the temporary directory, so that
// a viewer can open it; returns its name. Raises GException when it cannot.
GString writeSummaryFile(const P3PMatchRecord& record);
