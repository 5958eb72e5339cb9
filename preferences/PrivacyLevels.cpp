/*
 * Maps privacy levels to their preference files and reads an APPEL rule set back into the twelve
 * custom choices. examineRule and examineStatement recognise the element shapes the custom rule
 * writer produces. They collect per-statement marks in Settings::recognitionMarks and then OR
 * choices from them, so several rules add up. readActivePreferenceFile keeps the last file read in
 * a static cache checked with stat, all under the settings lock.
 */
#include "preferences/PrivacyLevels.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"
#include "globals/Globals.h"
#include "settings/Settings.h"

#include <ctime>
#include <sys/stat.h>

namespace {

// The recognition marks, in their order in the settings record.
enum Mark { Recipient, PseudoAnalysis, PseudoDecision, IndividualAnalysis, IndividualDecision, ContactAlways, ContactOptOut,
    TelemarketingAlways, TelemarketingOptOut, Identified, Health, Financial };

// A connective that, upper-cased, must be `required` when present.
bool connectiveIs(const XmlNode& element, const char* required)
{
    // An absent connective passes, so a group with no connective is read like an "or" group.
    return !element.hasAttribute("APPEL:CONNECTIVE") || element.attribute("APPEL:CONNECTIVE").upper() == required;
}

GString requiredValue(const XmlNode& element)
{
    // Upper-cased, so "Always" and "ALWAYS" compare equal.
    return element.attribute("REQUIRED").upper();
}

bool absentAlwaysOrOptOut(const XmlNode& element)
{
    GString value = requiredValue(element);
    // A leaf without "required" passes, as does one marked always or opt-out; any other value does
    // not.
    return !element.hasAttribute("REQUIRED") || value == "ALWAYS" || value == "OPT-OUT";
}

// Analysis and decision purposes accept a missing "required". Contact and telemarketing need an
// explicit always or opt-out, which splits each into two marks. Other purposes, such as the
// closing rules' p3p:other-purpose, set nothing.
void readPurposes(const XmlNode& purpose, std::array<bool, 12>& marks)
{
    if (!connectiveIs(purpose, "OR"))
        return;
    for (const XmlNode::Pointer& child : purpose.children) {
        const GString& name = child->name;
        GString required = requiredValue(*child);
        if (name == "P3P:PSEUDO-ANALYSIS" && absentAlwaysOrOptOut(*child))
            marks[PseudoAnalysis] = true;
        else if (name == "P3P:PSEUDO-DECISION" && absentAlwaysOrOptOut(*child))
            marks[PseudoDecision] = true;
        else if (name == "P3P:INDIVIDUAL-ANALYSIS" && absentAlwaysOrOptOut(*child))
            marks[IndividualAnalysis] = true;
        else if (name == "P3P:INDIVIDUAL-DECISION" && absentAlwaysOrOptOut(*child))
            marks[IndividualDecision] = true;
        else if (name == "P3P:CONTACT" && required == "ALWAYS")
            marks[ContactAlways] = true;
        else if (name == "P3P:CONTACT" && required == "OPT-OUT")
            marks[ContactOptOut] = true;
        else if (name == "P3P:TELEMARKETING" && required == "ALWAYS")
            marks[TelemarketingAlways] = true;
        else if (name == "P3P:TELEMARKETING" && required == "OPT-OUT")
            marks[TelemarketingOptOut] = true;
    }
}

void readRecipients(const XmlNode& recipient, std::array<bool, 12>& marks)
{
    if (!connectiveIs(recipient, "OR"))
        return;
    for (const XmlNode::Pointer& child : recipient.children) {
        const GString& name = child->name;
        // Any one of the four sharing recipients is enough to set Recipient.
        bool sharing = name == "P3P:SAME" || name == "P3P:OTHER-RECIPIENT" || name == "P3P:UNRELATED" || name == "P3P:PUBLIC";
        if (sharing && absentAlwaysOrOptOut(*child))
            marks[Recipient] = true;
    }
}

// Categories map back to the groups writeData expands; p3p:purchase or p3p:financial alone is
// enough for Financial.
void readDataGroup(const XmlNode& dataGroup, std::array<bool, 12>& marks)
{
    for (const XmlNode::Pointer& data : dataGroup.children) {
        if (data->name != "P3P:DATA")
            continue;
        for (const XmlNode::Pointer& categories : data->children) {
            if (categories->name != "P3P:CATEGORIES" || !connectiveIs(*categories, "OR"))
                continue;
            for (const XmlNode::Pointer& category : categories->children) {
                const GString& name = category->name;
                if (name == "P3P:HEALTH")
                    marks[Health] = true;
                else if (name == "P3P:FINANCIAL" || name == "P3P:PURCHASE")
                    marks[Financial] = true;
                else if (name == "P3P:PHYSICAL" || name == "P3P:ONLINE" || name == "P3P:GOVERNMENT")
                    marks[Identified] = true;
            }
        }
    }
}

void examineStatement(const XmlNode& statement, Settings& settings)
{
    // Each statement that is read starts from cleared marks, so one statement's purposes never
    // combine with another's categories.
    if (!connectiveIs(statement, "AND"))
        return;
    std::array<bool, 12>& marks = settings.recognitionMarks;
    marks.fill(false);
    for (const XmlNode::Pointer& child : statement.children) {
        if (child->name == "P3P:PURPOSE")
            readPurposes(*child, marks);
        else if (child->name == "P3P:RECIPIENT")
            readRecipients(*child, marks);
        else if (child->name == "P3P:DATA-GROUP")
            readDataGroup(*child, marks);
    }
    CustomChoices& choices = settings.customChoices;
    bool identified = marks[Identified], financial = marks[Financial], health = marks[Health];
    // Sharing maps by category: identified to 8, financial to 3, health to 1, and none of them to
    // 11, the non-identifying sharing choice.
    if (marks[Recipient]) {
        choices[8] |= identified;
        choices[3] |= financial;
        choices[1] |= health;
        if (!identified && !financial && !health)
            choices[11] = true;
    }
    // Any purpose mark counts, contact and telemarketing included, so the health marketing rule
    // also yields choice 0.
    bool purpose = false;
    for (Mark mark : { PseudoAnalysis, PseudoDecision, IndividualAnalysis, IndividualDecision, ContactAlways, ContactOptOut,
             TelemarketingAlways, TelemarketingOptOut })
        purpose |= marks[mark];
    choices[2] |= financial && purpose;
    choices[0] |= health && purpose;
    // A health or financial statement stops here, so the health analysis rule (four analysis
    // purposes plus Health) does not also set choices 10 and 7.
    if (financial || health)
        return;
    choices[10] |= marks[PseudoAnalysis] || marks[PseudoDecision];
    choices[7] |= marks[IndividualAnalysis] || marks[IndividualDecision];
    // Both always marks together are the written shape of choice 6 (kMarketing, always), which
    // must not also set 4 and 5; a lone contact or telemarketing mark gives 4 or 5.
    if (marks[TelemarketingAlways] && marks[ContactAlways]) {
        choices[6] = true;
        return;
    }
    choices[5] |= marks[TelemarketingAlways] || marks[TelemarketingOptOut];
    choices[4] |= marks[ContactAlways] || marks[ContactOptOut];
}

void examineRule(const XmlNode& rule, Settings& settings)
{
    GString behavior = rule.attribute("BEHAVIOR").upper();
    // Only limited and block rules are read; request rules, such as the final OTHERWISE rule, are
    // skipped.
    if (!rule.hasAttribute("BEHAVIOR") || (behavior != "LIMITED" && behavior != "BLOCK"))
        return;
    for (const XmlNode::Pointer& policy : rule.children) {
        if (policy->name != "P3P:POLICY")
            continue;
        // Statements give the use and sharing choices; an ACCESS holding p3p:none is the shape of
        // choice 9's rule.
        for (const XmlNode::Pointer& child : policy->children) {
            if (child->name == "P3P:STATEMENT")
                examineStatement(*child, settings);
            else if (child->name == "P3P:ACCESS" && child->hasChildNamed("P3P:NONE"))
                settings.customChoices[9] = true;
        }
    }
}

}

GString preferenceFileName(int level)
{
    switch (level) {
    case Settings::Low: return "appel-low.xml";
    case Settings::Medium: return "appel-medium.xml";
    case Settings::High: return "appel-high.xml";
    case Settings::Custom: return "p3ppreferences.xml";
    case Settings::Imported: return "appel-imported.xml";
    default: return GString();
    }
}

GString preferenceFilePath(bool readBack)
{
    // The lock spans reading the level and the read-back, so both see the same level;
    // readBackCustomChoices takes the same lock again inside it.
    GMonitorLock guard(Settings::lock());
    GString name = preferenceFileName(Settings::the().privacyLevel);
    GString path = name.isEmpty() ? Globals::moduleDirectory() : Globals::dataFilePath(name.data());
    if (readBack)
        readBackCustomChoices(path);
    return path;
}

bool readBackCustomChoices(const GString& path)
{
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    // Cleared first, so a missing file, the Imported level or a root that is not a rule set all
    // end with no choice set.
    settings.customChoices.fill(false);
    if (settings.privacyLevel == Settings::Imported || !GOS::fileExists(path))
        return true;
    try {
        XmlNode::Pointer root = XmlNode::parseFile(path);
        if (!root || root->name != "APPEL:RULESET")
            return true;
        // Only direct APPEL:RULE children of the root are examined, in file order, and each can
        // only add choices.
        for (const XmlNode::Pointer& rule : root->children) {
            if (rule->name == "APPEL:RULE")
                examineRule(*rule, settings);
        }
    } catch (const GException&) {
        // A broken file gives back what was recognised; the file itself is
        // left until a choice of the user replaces it.
    }
    return true;
}

namespace {

// Every evaluation reads the preference file; one stat tells whether it is
// still the file read last. A file changed within a second before that read
// is read again next time, as its time stamps may not tell two writes in
// one second apart.
struct LastPreferenceRead {
    GString path;
    struct stat status {};
    std::string content;
    bool settled { false };
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}

bool readActivePreferenceFile(std::string& content)
{
    GMonitorLock guard(Settings::lock());
    // A function static shared by all callers, guarded by the settings lock held above.
    static LastPreferenceRead last;
    GString name = preferenceFileName(Settings::the().privacyLevel);
    if (name.isEmpty())
        return false;
    GString path = Globals::dataFilePath(name.data());
    struct stat status {};
    bool known = stat(path.data(), &status) == 0;
    // Served from the cache only when the path and every stat field sameFile compares match a read
    // that was marked settled.
    if (known && last.settled && last.path == path && sameFile(status, last.status)) {
        content = last.content;
        return true;
    }
    // Cleared before reading, so a failed read never leaves an old entry to be served next time.
    last.settled = false;
    if (!GOS::readFile(path, XmlNode::kMaxDocumentSize, content))
        return false;
    // A file that could not be stat'ed is read but never cached. Settled needs both time stamps
    // more than a second old: at time 1000 a file with mtime 998 is cached, while one with mtime
    // 999 is read again next time.
    if (known) {
        last = { path, status, content, time(nullptr) > status.st_mtim.tv_sec + 1 && time(nullptr) > status.st_ctim.tv_sec + 1 };
    }
    return true;
}
