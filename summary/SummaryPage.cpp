/*
 * Fills the HTML summary page and the plain-text status sentence from a P3PMatchRecord by
 * expanding templates read from the data directory. expandTemplate finds each ##Key##@format@
 * marker and passes the key and format to a provider. pageValue answers the page-level keys, and
 * its Statements key runs the separate statement template once per statement through
 * statementValue. formatMarker fills each format with the value's pieces, and an empty answer
 * makes the marker vanish. buildSummaryPage then swaps opt-out placeholders for a link, and
 * writeSummaryFile stores the page in a fresh temporary file.
 */
#include "summary/SummaryPage.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "globals/Globals.h"
#include "summary/HtmlEscape.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr char kMatchesText[] = "matches your preferences.";
constexpr char kMismatchText[] = "does not match your preferences:";

GString readTemplate(const char* name)
{
    std::string text;
    // The file is read with XmlNode::kMaxDocumentSize as its size limit; an unreadable file yields
    // an empty template, which callers treat as no page or no statement blocks.
    if (!GOS::readFile(Globals::dataFilePath(name), XmlNode::kMaxDocumentSize, text))
        return GString();
    return GString(std::string_view(text));
}

// The data directory as the page's icons find it, with the icons in it.
GString iconDirectoryURL()
{
    Globals::dataFilePath("Maximize.gif");
    Globals::dataFilePath("Minimize.gif");
    return Globals::moduleDirectoryURL();
}

// A URI of the policy made absolute against the policy's URL; nothing when
// it cannot be resolved. In a page only web URLs count.
std::optional<GString> resolvedURI(const GString& uri, const P3PMatchRecord& record, SummaryOutput output)
{
    if (uri.isEmpty())
        return std::nullopt;
    // Relative URIs resolve against record.policyURL, so a bare "optout.html" becomes a sibling of
    // the policy file; plain text accepts any scheme, the page only web URLs.
    std::optional<GURL> resolved = record.policyURL.tryResolve(uri);
    if (!resolved || (output == SummaryOutput::Page && !isWebURL(resolved->text())))
        return std::nullopt;
    return resolved->text();
}

// True when any contact field from `first` to `last` inclusive is filled; it walks the enum's
// numeric range, so the telephone and fax groups depend on their fields being declared
// consecutively between those bounds.
bool anyPresent(const P3PMatchRecord& record, P3PMatchRecord::ContactField first, P3PMatchRecord::ContactField last)
{
    for (int field = first; field <= last; ++field) {
        if (!record.contactFields[field].isEmpty())
            return true;
    }
    return false;
}

// Linear search over every contact field for the one whose contactKey equals the marker key; a
// match here takes precedence over every other key pageValue knows.
std::optional<P3PMatchRecord::ContactField> contactFieldNamed(const GString& key)
{
    for (int field = 0; field < P3PMatchRecord::ContactFieldCount; ++field) {
        auto contactField = static_cast<P3PMatchRecord::ContactField>(field);
        if (key == P3PMatchRecord::contactKey(contactField))
            return contactField;
    }
    return std::nullopt;
}

GString contactValue(P3PMatchRecord::ContactField field, const GString& format, const P3PMatchRecord& record,
    SummaryOutput output)
{
    GString value = record.contactFields[field];
    if (value.isEmpty())
        return GString();
    // Escaping happens before formatting, so the format's own markup stays live while the policy's
    // text cannot add any.
    GString text = output == SummaryOutput::Page ? escapeHtml(value) : value;
    // The email format receives the value twice and the URI format three times, for example as a
    // link target plus its visible text; every other field fills a single %s.
    if (field == P3PMatchRecord::BusinessOnlineEmail)
        return formatMarker(format, { text, text });
    if (field == P3PMatchRecord::BusinessOnlineURI) {
        // The web check looks at the raw value, not the escaped text, and a non-web URI drops the
        // whole marker from the page.
        if (output == SummaryOutput::Page && !isWebURL(value))
            return GString();
        return formatMarker(format, { text, text, text });
    }
    return formatMarker(format, { text });
}

GString disputesValue(const GString& format, const P3PMatchRecord& record, SummaryOutput output)
{
    GString result;
    int number = 0;
    auto text = [&](const GString& value) { return output == SummaryOutput::Page ? escapeHtml(value) : value; };
    for (const GSmartPointer<DisputeEntry>& entry : record.disputes) {
        ++number;
        GString image;
        // An image is shown in plain text whatever its scheme, but in the page only when its
        // source is a web URL.
        if (!entry->imageSrc.isEmpty() && (output == SummaryOutput::PlainText || isWebURL(entry->imageSrc))) {
            image = "<img align=\"left\" hspace=5 src=\"" + text(entry->imageSrc) + "\" alt=\"" + text(entry->imageAlt) + "\">";
        }
        // A non-web service URI becomes empty in the page while the rest of the entry still
        // appears.
        GString service = output == SummaryOutput::Page && !isWebURL(entry->service) ? GString() : text(entry->service);
        GString longText = entry->longDescription.isEmpty() ? GString() : ": " + text(entry->longDescription);
        // Each dispute fills the same format with six values in order: image tag, service, its
        // 1-based number, the short description twice, and the long text prefixed by ": " or
        // nothing.
        result += formatMarker(format,
            { image, service, number, text(entry->shortDescription), text(entry->shortDescription), longText });
    }
    return result;
}

GString statementBlocks(const P3PMatchRecord& record)
{
    // The statement template is read once per call; if it is unreadable, every block expands from
    // empty text and the result is empty.
    GString blockTemplate = readTemplate("PolicyStatement.html");
    GString result;
    int count = record.statements.count();
    int number = 0;
    for (const GSmartPointer<SummaryStatement>& statement : record.statements) {
        ++number;
        // Numbers appear only when there are several statements: with three they are 1, 2 and 3,
        // with one the number is 0, which statementValue turns into an absent Number marker.
        int shown = count > 1 ? number : 0;
        result += expandTemplate(blockTemplate, [&](const GString& key, const GString& format) {
            return statementValue(key, format, *statement, shown);
        });
    }
    return result;
}

}

GString formatMarker(const GString& format, std::initializer_list<FormatArgument> arguments)
{
    std::string result;
    auto next = arguments.begin();
    std::string_view text = format.view();
    // Each %s or %d consumes the next argument and inserts its text: "%s's" with "Acme" gives
    // "Acme's", and "%d%%" with 5 gives "5%". An unknown pair such as "%x" is copied as is, extra
    // arguments are ignored, and a lone % at the end stays.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        char conversion = text[++i];
        if (conversion == 's' || conversion == 'd') {
            if (next != arguments.end())
                result += (next++)->text.view();
        } else if (conversion == '%') {
            result += '%';
        } else {
            result += '%';
            result += conversion;
        }
    }
    return GString(std::string_view(result));
}

GString expandTemplate(const GString& text, const ValueProvider& provider)
{
    GString result;
    int cursor = 0;
    int length = text.length();
    while (cursor < length) {
        // Example: "Hi ##Name##@<b>%s</b>@!" calls the provider with "Name" and "<b>%s</b>" and
        // keeps "Hi " and "!" around its answer.
        int open = text.find("##", cursor);
        int close = open < 0 ? -1 : text.find("##", open + 2);
        if (close < 0) {
            result += text.substring(cursor, length);
            break;
        }
        // A ##...## pair not followed by @ is copied through its closing ## and the scan resumes
        // after it.
        if (close + 2 >= length || text[close + 2] != '@') {
            result += text.substring(cursor, close + 2 - cursor);
            cursor = close + 2;
            continue;
        }
        // Without a closing @, the rest of the text, marker included, is copied literally and
        // expansion stops.
        int end = text.find('@', close + 3);
        if (end < 0) {
            result += text.substring(cursor, length);
            break;
        }
        result += text.substring(cursor, open - cursor);
        result += provider(text.substring(open + 2, close - open - 2), text.substring(close + 3, end - close - 3));
        // The scan continues past the closing @, so a provider's answer is never rescanned for
        // markers.
        cursor = end + 1;
    }
    return result;
}

GString pageValue(const GString& key, const GString& format, const P3PMatchRecord& record, SummaryOutput output)
{
    bool page = output == SummaryOutput::Page;
    // In plain text, values are left raw; only the page escapes them.
    auto text = [&](const GString& value) { return page ? escapeHtml(value) : value; };
    bool mismatched = record.mismatches.count() > 0;

    if (auto field = contactFieldNamed(key))
        return contactValue(*field, format, record, output);
    if (key == "DLLPath")
        return formatMarker(format, { iconDirectoryURL() });
    // Headings are emitted with their format alone, and only when something under them exists.
    if (key == "PhoneHeading")
        return anyPresent(record, P3PMatchRecord::BusinessTelephoneIntCode, P3PMatchRecord::BusinessTelephoneComment) ? formatMarker(format) : GString();
    if (key == "FaxHeading")
        return anyPresent(record, P3PMatchRecord::BusinessFaxIntCode, P3PMatchRecord::BusinessFaxComment) ? formatMarker(format) : GString();
    if (key == "DisputesHeading")
        return record.disputes.count() > 0 ? formatMarker(format) : GString();
    if (key == "DisputesHeadingExpandGroup")
        return record.disputes.count() > 0 ? formatMarker(format, { iconDirectoryURL() }) : GString();
    if (key == "Disputes")
        return disputesValue(format, record, output);
    // The sentence is chosen by whether any mismatch was recorded, not by record.match.
    if (key == "MatchNoMatch")
        return formatMarker(format, { mismatched ? kMismatchText : kMatchesText });
    if (key == "MatchNoMatchExpandGroup")
        return mismatched ? formatMarker(format, { iconDirectoryURL() }) : GString();
    if (key == "BGColor")
        return formatMarker(format, { mismatched ? "#FFCCCC" : "#C0FFC0" });
    // The format repeats once per mismatch, so "\n%s" in the status template puts each mismatch on
    // its own line.
    if (key == "MisMatches") {
        GString result;
        for (const GString& description : record.mismatches)
            result += formatMarker(format, { text(description) });
        return result;
    }
    if (key == "StatementList") {
        GString result;
        int number = 0;
        for (const GSmartPointer<SummaryStatement>& statement : record.statements) {
            ++number;
            bool named = !statement->name.isEmpty();
            GString name = named ? text(statement->name) : GString();
            // The list format takes seven values: the number twice, a dash when named, the name,
            // then number, dash and name again; an unnamed statement gets an empty dash and name.
            result += formatMarker(format, { number, number, named ? "-" : "", name, number, named ? "-" : "", name });
        }
        return result;
    }
    // Statement blocks escape HTML through statementValue whatever `output` is.
    if (key == "Statements")
        return statementBlocks(record);
    bool hasAccess = !record.accessText.isEmpty();
    if (key == "AccessHeading")
        return hasAccess ? formatMarker(format) : GString();
    if (key == "AccessHeadingExpandGroup")
        return hasAccess ? formatMarker(format, { iconDirectoryURL() }) : GString();
    if (key == "Access")
        return hasAccess ? formatMarker(format, { text(record.accessText) }) : GString();
    // Both keys share resolution: FullPolicyURI shows discUri and OPTURI shows optUri, and an
    // unresolvable URI drops the marker.
    if (key == "FullPolicyURI" || key == "OPTURI") {
        auto uri = resolvedURI(key == "OPTURI" ? record.optUri : record.discUri, record, output);
        return uri ? formatMarker(format, { text(*uri) }) : GString();
    }
    if (key == "Test")
        return record.isTest ? formatMarker(format) : GString();
    // Unknown keys answer empty, so their markers vanish from the output.
    return GString();
}

GString statementValue(const GString& key, const GString& format, const SummaryStatement& statement, int number)
{
    if (key == "Number")
        return number > 0 ? formatMarker(format, { number }) : GString();
    if (key == "DLLPath")
        return formatMarker(format, { iconDirectoryURL() });
    if (key == "Name")
        return statement.name.isEmpty() ? GString() : formatMarker(format, { escapeHtml(statement.name) });
    if (key == "InfoCollectedHeading")
        return statement.infoCollected.count() > 0 ? formatMarker(format) : GString();
    if (key == "InfoCollected") {
        GString result;
        // Each collected item's text is followed by a nested list of its category sentences when
        // it has any, and together they fill one %s.
        for (const auto& entry : statement.infoCollected) {
            GString list;
            if (entry.value.categories.count() > 0) {
                list = "<ul>";
                for (const auto& category : entry.value.categories)
                    list += formatMarker("<li>%s</li>", { escapeHtml(category.value) });
                list += "</ul>";
            }
            result += formatMarker(format, { escapeHtml(entry.value.text) + list });
        }
        return result;
    }
    auto sentences = [&](const GStringMap& map) {
        GString result;
        for (const auto& entry : map)
            result += formatMarker(format, { escapeHtml(entry.value) });
        return result;
    };
    if (key == "PurposesHeading")
        return statement.purposes.count() > 0 ? formatMarker(format) : GString();
    if (key == "Purposes")
        return sentences(statement.purposes);
    if (key == "RecipientsHeading")
        return statement.recipients.count() > 0 ? formatMarker(format) : GString();
    if (key == "Recipients")
        return sentences(statement.recipients);
    if (key == "Consequence") {
        // Whitespace is stripped only to test for blankness; the shown consequence keeps its
        // original spacing, and an all-space consequence hides the marker.
        GString bare = statement.consequence;
        bare.removeWhitespace();
        return bare.isEmpty() ? GString() : formatMarker(format, { escapeHtml(statement.consequence) });
    }
    return GString();
}

GString buildSummaryPage(const P3PMatchRecord& record)
{
    GString pageTemplate = readTemplate("PolicySummary.html");
    if (pageTemplate.isEmpty())
        return GString();
    GString page = expandTemplate(pageTemplate, [&](const GString& key, const GString& format) {
        return pageValue(key, format, record, SummaryOutput::Page);
    });
    // Opt-out links are added after expansion, and only when optUri resolves to a web URL; the URL
    // is escaped before it goes into the href.
    if (auto optOut = resolvedURI(record.optUri, record, SummaryOutput::Page))
        page = insertOptOutLinks(page, escapeHtml(*optOut));
    return page;
}

GString buildStatusText(const P3PMatchRecord& record)
{
    const char* statusTemplate;
    // Only Matched and UnMatched records get a built sentence: "Acme" with no mismatches gives
    // "Acme's privacy policy  matches your preferences.", and the UnMatched form lists each
    // mismatch on its own line after it.
    if (record.match == P3PMatchRecord::Matched)
        statusTemplate = "##BusinessName##@%s's@ privacy policy  ##MatchNoMatch##@%s@";
    else if (record.match == P3PMatchRecord::UnMatched)
        statusTemplate = "##BusinessName##@%s's@ privacy policy  ##MatchNoMatch##@%s@ \n##MisMatches##@\n%s@";
    else
        return "Valid policy not found";
    return expandTemplate(statusTemplate, [&](const GString& key, const GString& format) {
        return pageValue(key, format, record, SummaryOutput::PlainText);
    });
}

GString insertOptOutLinks(const GString& page, const GString& url)
{
    if (url.isEmpty() || page.isEmpty())
        return page;
    static const std::string_view kPlaceholder = "#opt-out#";
    GString link = formatMarker("<a href=\"%s\" target=\"_blank\">%s</a>", { url, "opt-out" });
    GString result;
    int cursor = 0;
    // Occurrences are replaced left to right without overlap, and the search runs on the original
    // page, so text inserted by the link is never searched again.
    for (int at = page.find(kPlaceholder, 0); at >= 0; at = page.find(kPlaceholder, cursor)) {
        result += page.substring(cursor, at - cursor);
        result += link;
        cursor = at + static_cast<int>(kPlaceholder.size());
    }
    result += page.substring(cursor, page.length());
    return result;
}

GString writeSummaryFile(const P3PMatchRecord& record)
{
    // An unreadable page template still yields a file, one with no content.
    GString page = buildSummaryPage(record);
    const char* directory = std::getenv("TMPDIR");
    // An empty or unset TMPDIR falls back to /tmp; mkstemps replaces the six X's, and the 5 keeps
    // the ".html" suffix intact.
    std::string name = std::string(directory && *directory ? directory : "/tmp") + "/summaryXXXXXX.html";
    // mkstemps creates and opens the file exclusively, so an existing file is never reused.
    int descriptor = mkstemps(name.data(), 5);
    if (descriptor < 0)
        GTHROW("cannot write " + name + ": " + GOS::errorMessage(errno).toStdString());
    std::string_view bytes = page.view();
    bool written = true;
    // write may take fewer bytes than asked, so the loop advances past what was written until
    // nothing remains or a call returns zero or less.
    while (written && !bytes.empty()) {
        ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        written = count > 0;
        if (written)
            bytes.remove_prefix(static_cast<size_t>(count));
    }
    // errno is saved before close, which may change it, so the message reports the write's own
    // failure.
    int error = errno;
    ::close(descriptor);
    // A partly written file is removed before raising, so no truncated page is left behind.
    if (!written) {
        ::unlink(name.c_str());
        GTHROW("cannot write " + name + ": " + GOS::errorMessage(error).toStdString());
    }
    // The file stays on disk after return; only a failed write removes it.
    return GString(name);
}
