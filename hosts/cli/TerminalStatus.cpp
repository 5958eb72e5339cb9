/*
 * Implements the status view and presenter for a headless window. Indicator changes print lines,
 * while the last indicator and sound are kept under m_lock for a later verdict. Error boxes are
 * stored as the failure instead of printed, and dialogs with their own command print a pointer to
 * it. The functions in the second half resolve a menu command by text or number: they search the
 * indicator's menu, then a fixed list of unlisted commands, refuse greyed items, run the command
 * and turn any stored error box into an exception.
 */
#include "hosts/cli/TerminalStatus.h"

#include "VezizEvuvo/GException.h"
#include "dialogs/OtherSettingsDialog.h"
#include "hosts/common/CommandLine.h"
#include "hosts/cli/Printable.h"
#include "dialogs/CookieDialogs.h"
#include "dialogs/ListDialogs.h"
#include "summary/SummaryPage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

void TerminalStatus::showIndicator(const IndicatorView& indicator)
{
    GMonitorLock guard(m_lock);
    // Only a change of icon or cookie variant prints a line. Other fields, and every update under
    // quiet, are kept silently in m_last.
    bool changed = indicator.icon != m_last.icon || indicator.cookieVariant != m_last.cookieVariant;
    m_last = indicator;
    if (changed && !m_quiet)
        std::printf("Indicator: %s%s\n", indicator.state, indicator.cookieVariant ? " (cookie blocked)" : "");
}

void TerminalStatus::playSound(int resource)
{
    GMonitorLock guard(m_lock);
    // Only the latest sound is kept.
    m_sound = resource;
}

IndicatorView TerminalStatus::last() const
{
    GMonitorLock guard(m_lock);
    return m_last;
}

std::optional<int> TerminalStatus::sound() const
{
    GMonitorLock guard(m_lock);
    return m_sound;
}

void TerminalStatus::showMessage(const GString& text, const GString& caption, Icon icon)
{
    // A later error box replaces an earlier one. The caption is dropped when it is just "Error".
    if (icon == Icon::Error) {
        m_failure = caption == "Error" ? printable(text) : printable(caption) + ": " + printable(text);
        return;
    }
    std::printf("[%s]\n", printable(caption).c_str());
    std::string_view rest = text.view();
    // Each line of the text is printed indented. "a\nb" prints "  a" and "  b", and a trailing
    // line feed adds no empty line.
    while (!rest.empty()) {
        size_t end = std::min(rest.find('\n'), rest.size());
        std::printf("  %s\n", printable(rest.substr(0, end)).c_str());
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

std::string TerminalStatus::takeFailure()
{
    // The failure is returned and cleared, so each error box is reported once.
    return std::exchange(m_failure, std::string());
}

void TerminalStatus::openInNewWindow(const GURL& url)
{
    std::printf("Opens a new window: %s\n", printable(url.text()).c_str());
}

void TerminalStatus::showHelp(const GString& path)
{
    std::printf("Help: %s\n", printable(path).c_str());
}

void TerminalStatus::showAbout()
{
    std::printf("%s %s\n", StatusWindow::kProductName, StatusWindow::kVersion);
}

bool TerminalStatus::runPrivacySettings(PrivacySettingsDialog&)
{
    std::printf("Privacy settings: use 'pellucin prefs'\n");
    // Returns false because the dialog is not run here.
    return false;
}

bool TerminalStatus::runSiteList(SiteListDialog&)
{
    std::printf("No-prompt sites: use 'pellucin sites'\n");
    return false;
}

bool TerminalStatus::runOtherSettings(OtherSettingsDialog&)
{
    std::printf("Other settings: use 'pellucin settings'\n");
    return false;
}

void TerminalStatus::showEmbeddedContent(std::unique_ptr<EmbeddedContentWindow> window)
{
    std::printf("%s:\n", EmbeddedContentWindow::kCaption);
    for (const EmbeddedContentWindow::Row& row : window->rows()) {
        std::printf(" ");
        for (const GString& text : row.texts)
            std::printf(" %s |", printable(text).c_str());
        std::printf("\n");
    }
}

void TerminalStatus::runCookieSettings(CookieSettingsDialog&)
{
    std::printf("Cookie settings: use 'pellucin cookies'\n");
}

void TerminalStatus::runCustomCookieSettings(CustomCookieSettingsDialog&)
{
    std::printf("Custom cookie settings: use 'pellucin cookies custom'\n");
}

void TerminalStatus::runSiteCookieSettings(SiteCookieDialog& dialog)
{
    std::printf("%s: use 'pellucin cookies site'\n", printable(dialog.caption()).c_str());
}

void TerminalStatus::runCookieOverrideList(CookieOverrideListDialog&)
{
    std::printf("Cookie override sites: use 'pellucin cookies'\n");
}

void TerminalStatus::runCookieHistory(CookieHistoryWindow&)
{
    std::printf("Cookie history: use 'pellucin cookies history'\n");
}

void TerminalStatus::captureMouse(bool capture)
{
    // Only the start of a capture prints; releasing it does nothing.
    if (capture)
        std::printf("The indicator would follow the pointer to the next click; there is no pointer here\n");
}

void TerminalStatus::moveIndicator(int x, int y)
{
    std::printf("Indicator at %d,%d\n", x, y);
}

void TerminalStatus::showPolicySummary(const P3PMatchRecord& record)
{
    std::printf("Policy summary: %s\n", printable(writeSummaryFile(record)).c_str());
}

void TerminalStatus::showPolicySource(const GURL& policy, const GString& fileName)
{
    std::printf("Policy source of %s: %s\n", printable(policy.text()).c_str(), printable(fileName).c_str());
}

namespace {

// "Policy &Summary..." -> "Policy Summary".
std::string displayName(std::string_view text)
{
    // Strips every '&' and '.', wherever they appear, and keeps everything else.
    std::string name;
    for (char c : text) {
        if (c != '&' && c != '.')
            name += c;
    }
    return name;
}

std::string plainName(std::string_view text)
{
    std::string name = displayName(text);
    // Lowercasing lets "policy summary" match the item "Policy &Summary...".
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

struct Found {
    const StatusMenuItem* item;
    bool grayed;
};

std::optional<Found> findItem(const std::vector<StatusMenuItem>& menu, const std::string& name, bool parentGrayed)
{
    for (const StatusMenuItem& item : menu) {
        // Greyness is inherited, so an item under a greyed parent counts as greyed.
        bool grayed = parentGrayed || item.grayed;
        // Matching is depth-first and the first hit in menu order wins. Items with command 0, such
        // as separators, never match. The number form compares the name exactly with the decimal
        // command.
        bool matches = item.command && (plainName(item.text.view()) == plainName(name) || std::to_string(item.command) == name);
        if (matches)
            return Found { &item, grayed };
        if (std::optional<Found> inner = findItem(item.submenu, name, grayed))
            return inner;
    }
    return std::nullopt;
}

// Commands that the two menus do not offer.
const std::vector<StatusMenuItem>& unlistedCommands()
{
    // The static list is built on first use and reused afterwards.
    static const std::vector<StatusMenuItem> commands {
        { "Cookie Report", StatusWindow::CookieReport },
        { "Cookie History", StatusWindow::Cookies },
        { "Cookie Settings", StatusWindow::CookieSettings },
        { "Override Cookie Settings", StatusWindow::OverrideCookieSettings },
        { "Cookie Override Sites", StatusWindow::CookieOverrideSites },
    };
    return commands;
}

void printItems(const std::vector<StatusMenuItem>& menu, int depth)
{
    for (const StatusMenuItem& item : menu) {
        if (item.text.isEmpty()) {
            // An empty text prints a separator. The indent is depth*2+2 spaces: 2 at the top
            // level, 4 one level down.
            std::printf("%*s----\n", depth * 2 + 2, "");
            continue;
        }
        std::printf("%*s%s%s\n", depth * 2 + 2, "", item.text.data(), item.grayed ? "  (greyed)" : "");
        printItems(item.submenu, depth + 1);
    }
}

}

void runStatusCommand(StatusWindow& window, TerminalStatus& status, const std::string& name)
{
    std::optional<std::vector<StatusMenuItem>> menu = window.menu();
    if (!menu)
        GTHROW("the indicator is hidden: there is no menu");
    std::optional<Found> found = findItem(*menu, name, false);
    if (!found)
        found = findItem(unlistedCommands(), name, false);
    if (!found)
        throw UsageError { "no indicator command is called '" + name + "'" };
    if (found->grayed)
        GTHROW("'" + displayName(found->item->text.view()) + "' is greyed in the indicator's menu now");
    window.command(found->item->command);
    // An error box shown while the command ran becomes the exception, and taking it clears it for
    // the next command.
    if (std::string failure = status.takeFailure(); !failure.empty())
        GTHROW(failure);
}

void printStatusMenu(StatusWindow& window)
{
    std::optional<std::vector<StatusMenuItem>> menu = window.menu();
    if (!menu) {
        std::printf("Menu: none (the indicator is hidden)\n");
        return;
    }
    std::printf("Menu:\n");
    printItems(*menu, 0);
}
