/*
 * Implements each browser window's status indicator and its menus without a toolkit: a StatusView
 * draws the state, and a StatusPresenter runs dialogs, messages and placement. Every StatusWindow
 * registers in a process-wide list. A broadcast command goes through deliverToProcess, which first
 * rereads shared settings once through reloadShared, then calls each window's receive. The
 * indicator state sits under m_lock because setIndicator may be called from the check thread; it
 * changes only through setIndicator and is drawn by refresh. Menu commands that change settings
 * store them first and broadcast only when the store succeeded.
 */
#include "browser/StatusWindow.h"

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "dialogs/OtherSettingsDialog.h"
#include "browser/P3PObject.h"
#include "platform/BrowserDocument.h"
#include "policyref/PolicyCache.h"
#include "preferences/PrivacyLevels.h"
#include "preferences/PrivacySettingsDialog.h"
#include "settings/CookieHistory.h"
#include "settings/CookieRuleSet.h"
#include "settings/NoPromptSites.h"
#include "settings/Settings.h"
#include "dialogs/CookieDialogs.h"
#include "dialogs/ListDialogs.h"
#include "summary/SummaryPage.h"

#include <algorithm>
#include <set>


namespace {

GMonitor& registryLock()
{
    static GMonitor instance;
    return instance;
}

// Every live StatusWindow of the process, added and removed by the constructor and destructor
// under registryLock.
std::vector<StatusWindow*>& registry()
{
    static std::vector<StatusWindow*> instance;
    return instance;
}

bool systemEnabled()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().enabled;
}

// The sender stored the setting; this window's process only follows it.
void holdEnabled(bool enabled)
{
    GMonitorLock guard(Settings::lock());
    Settings::the().enabled = enabled;
}

bool animationDisabled()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().userPreferences & Settings::DisableAnimation;
}

// Cuts at a character boundary, so the tooltip never ends in half a
// character.
GString cutTooltip(const GString& text)
{
    std::string_view bytes = text.view();
    if (bytes.size() <= StatusWindow::kTooltipCapacity)
        return text;
    // Starts at the first byte past the limit and steps back while it is a UTF-8 continuation byte
    // (10xxxxxx). E.g. with a three-byte character at 9998–10000: byte 10000 and byte 9999 are
    // continuations, byte 9998 is a lead, so 9998 bytes are kept.
    size_t end = StatusWindow::kTooltipCapacity;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return GString(bytes.substr(0, end));
}

bool isWebPage(const GString& location)
{
    std::string_view text = location.view();
    // Compares the scheme prefix as written, case included.
    return text.starts_with("http:") || text.starts_with("https:");
}

// Saves the settings after `change`; a failed save puts the record back and
// tells the user, so the menu never shows what was not stored.
bool storeSettings(StatusPresenter& presenter, const std::function<void(Settings&)>& change)
{
    try {
        Settings::update(change, [] { Settings::the().writeSettings(); });
        return true;
    } catch (const GException& exception) {
        // Returning false makes every caller skip its broadcast.
        presenter.showMessage(exception.what(), "Error", StatusPresenter::Icon::Error);
        return false;
    }
}

}

StatusWindow::StatusWindow(P3PObject& owner, StatusView& view, StatusPresenter& presenter)
    : m_owner(owner)
    , m_view(view)
    , m_presenter(presenter)
{
    GMonitorLock guard(registryLock());
    registry().push_back(this);
}

StatusWindow::~StatusWindow()
{
    GMonitorLock guard(registryLock());
    // Removes every entry equal to this, so the list never keeps a destroyed window.
    std::erase(registry(), this);
}

void StatusWindow::deliverToProcess(BroadcastCommand command)
{
    // Shared state is reloaded before any window reacts, so a window receiving SystemEnabled
    // already passes the systemEnabled test in setIndicator.
    reloadShared(command);
    std::vector<StatusWindow*> windows;
    {
        GMonitorLock guard(registryLock());
        // Copied so that receive runs without registryLock held; windows made or destroyed
        // meanwhile do not change the list being walked.
        windows = registry();
    }
    for (StatusWindow* window : windows)
        window->receive(command);
}

void StatusWindow::ensure()
{
    // m_created makes the set-up run once; later calls only show.
    if (!m_created) {
        m_created = true;
        {
            GMonitorLock guard(m_lock);
            m_tooltip = kClickHere;
        }
        // NoPolicy with an empty tooltip keeps the Click here text just set, since setIndicator
        // replaces only a non-empty tooltip.
        if (systemEnabled())
            setIndicator(StatusIcon::NoPolicy, false, GString());
        else
            setIndicator(StatusIcon::Disabled, false, kClickHere);
        GMonitorLock guard(Settings::lock());
        m_presenter.assignHotKey(Settings::the().hotKeyModifiers, Settings::the().hotKeyKey);
    }
    show();
}

void StatusWindow::show()
{
    {
        GMonitorLock guard(m_lock);
        // Tested and set under the lock, so of two concurrent calls only one places and refreshes.
        if (m_visible)
            return;
        m_visible = true;
    }
    place();
    refresh();
}

void StatusWindow::setIndicator(StatusIcon icon, bool cookieVariant, const GString& tooltip)
{
    bool always = icon == StatusIcon::Idle || icon == StatusIcon::Disabled;
    if (!always && !systemEnabled())
        return;
    bool endsCheck;
    {
        GMonitorLock guard(m_lock);
        // E.g. Checking then NoPolicy: endsCheck true; NoPolicy then NoPolicy: false. The request
        // is recorded even when animation is off and Checking is not drawn, so the next state
        // still counts as ending the check.
        endsCheck = m_checkRequested && icon != StatusIcon::Checking;
        m_checkRequested = icon == StatusIcon::Checking;
    }
    // A NoPolicy that ends a check may come from a server that never
    // answered; one at a navigation says nothing about servers.
    bool silent = endsCheck && icon == StatusIcon::NoPolicy && pageServerSilent();
    if (icon == StatusIcon::Checking && animationDisabled())
        return;
    {
        GMonitorLock guard(m_lock);
        m_serverSilent = silent;
        m_icon = icon;
        m_cookieVariant = cookieVariant;
        if (!tooltip.isEmpty())
            m_tooltip = cutTooltip(tooltip);
        // Checking sets busy, other states clear it, and Idle and Disabled leave it as it was.
        if (icon == StatusIcon::Checking)
            m_busy = true;
        else if (!always)
            m_busy = false;
    }
    refresh();
}

void StatusWindow::playSound(Sound sound)
{
    m_view.playSound(sound);
}

void StatusWindow::checkEnded()
{
    m_view.checkEnded();
}

IndicatorView StatusWindow::indicator() const
{
    // One snapshot under the lock, so the icon, frame and headline always agree.
    GMonitorLock guard(m_lock);
    return { m_icon, statusIconName(m_icon), m_cookieVariant, statusIconFrame(m_icon, m_cookieVariant),
        m_icon == StatusIcon::Checking, m_busy, m_visible, m_tooltip, headline(m_icon, m_cookieVariant, m_serverSilent) };
}

GString StatusWindow::versionNumber()
{
    // E.g. "Version 1.2.2  Beta": the text after the first space is "1.2.2  Beta", and one space
    // of the double space goes, giving "1.2.2 Beta". With no space, npos + 1 wraps to 0 and the
    // whole text is kept.
    std::string version = kVersion;
    version = version.substr(version.find(' ') + 1);
    if (size_t gap = version.find("  "); gap != std::string::npos)
        version.erase(gap, 1);
    return GString(version);
}

GString StatusWindow::headline(StatusIcon icon, bool cookieVariant, bool serverSilent)
{
    const char* state = "";
    // Disabled, Idle and Checking return their text alone; only policy states may get the
    // blocked-cookie line put before them.
    switch (icon) {
    case StatusIcon::Matched: state = "The site's policy matches your preferences"; break;
    case StatusIcon::EmbeddedMismatch: state = "Embedded content does not match"; break;
    case StatusIcon::UnMatched: state = "The site's policy does not match your preferences"; break;
    case StatusIcon::NoPolicy: state = serverSilent ? "The policy server did not answer" : "No privacy policy found"; break;
    case StatusIcon::Disabled: return "Corvane Pellucin is turned off";
    case StatusIcon::Idle: return "Nothing to check on this page";
    case StatusIcon::Checking: return "Checking…";
    }
    return cookieVariant ? GString("A cookie was blocked\n") + state : GString(state);
}

// The page's own fetches (its site's reference file, the link element's,
// the header probe, its policy) are those not made for an embedded item's
// site.
bool StatusWindow::pageServerSilent()
{
    P3PMatchInfo& store = m_owner.matchInfo();
    std::vector<P3PMatchInfo::Unanswered> unanswered = store.unanswered();
    if (unanswered.empty())
        return false;
    std::set<std::string> itemHosts;
    for (const GURL& item : store.embeddedItemURLs())
        itemHosts.insert(item.hostname().toStdString());
    // Silent when any unanswered fetch's host is none of the embedded items' hosts. E.g. with
    // items only from host B, an unanswered fetch to host A counts, while one to host B does not.
    return std::any_of(unanswered.begin(), unanswered.end(), [&](const P3PMatchInfo::Unanswered& fetch) {
        return !itemHosts.contains(GURL(fetch.url).hostname().toStdString());
    });
}

void StatusWindow::refresh()
{
    m_view.showIndicator(indicator());
}

std::optional<std::vector<StatusMenuItem>> StatusWindow::click(int x, int y)
{
    // While moving, a click drops the icon at its point and stores it, and no menu opens.
    if (m_dragging) {
        endMove(x, y);
        return std::nullopt;
    }
    return menu();
}

namespace {

bool onTitleBar()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().onTitleBar;
}

}

// Separators part the groups: the site, the preferences, help, the icon's
// place, and turning the system on or off.
std::optional<std::vector<StatusMenuItem>> StatusWindow::menu()
{
    // Nothing while a dialog of this window is open, so no second dialog can open over it.
    if (!indicator().visible || m_dialogOpen)
        return std::nullopt;
    if (!systemEnabled())
        return std::vector<StatusMenuItem> {
            { "&Help", Help },
            { "&Tutorial", Tour },
            { "&About Pellucin", About },
            {},
            { "Move Pellucin", Move },
            { "Return Pellucin to Title Bar", ReturnToTitleBar, onTitleBar() },
            {},
            { "&Enable Pellucin", Enable },
        };
    return enabledMenu();
}

std::vector<StatusMenuItem> StatusWindow::enabledMenu()
{
    P3PMatchRecord record = m_owner.matchInfo().mainRecord();
    bool unknown = record.match == P3PMatchRecord::Unknown;
    // Site items are greyed while a check is busy or when the browser is not on an http or https
    // page.
    bool siteGrayed = indicator().busy || !isWebPage(GString(m_owner.browser().locationURL()));
    StatusMenuItem site { "About This &Site", siteGrayed,
        {
            { "Policy &Summary...", PolicySummary, unknown },
            { "Full &Policy...", FullPolicy, record.discUri.isEmpty() },
            { "&Opt-in/Opt-out Info...", OptInfo, record.optUri.isEmpty() },
            { "&Embedded Content...", EmbeddedContent },
            {},
            { "&View P3P Source...", ViewSource, unknown },
        } };
    StatusMenuItem preferences { "My &Preferences", false,
        {
            { "&Privacy...", Privacy },
            { "&No-prompt Sites...", NoPromptSites },
            { "&Other...", Other },
        } };
    return {
        site,
        preferences,
        { "C&lear Cache", ClearCache },
        {},
        { "&Help", Help },
        { "&Tour", Tour },
        { "&About Pellucin", About },
        {},
        { "Move Pellucin", Move },
        { "Return Pellucin to Title Bar", ReturnToTitleBar, onTitleBar() },
        {},
        { "&Disable Pellucin", Disable },
    };
}

void StatusWindow::command(int command)
{
    switch (command) {
    case PolicySummary: {
        P3PMatchRecord record = m_owner.matchInfo().mainRecord();
        // The record is copied at the click, so the summary shows the state of that moment.
        openDialog([&] { m_presenter.showPolicySummary(record); });
        break;
    }
    case FullPolicy: openRecordURL(&P3PMatchRecord::discUri); break;
    case OptInfo: openRecordURL(&P3PMatchRecord::optUri); break;
    case ViewSource: viewSource(); break;
    case EmbeddedContent: {
        // Opened here, then handed to the presenter, which keeps it for as long as it shows it.
        auto window = std::make_unique<EmbeddedContentWindow>(m_owner.matchInfo(), m_presenter,
            [](const GURL& policy) { return PolicyCache::the().cachedFileName(policy); });
        window->open();
        openDialog([&] { m_presenter.showEmbeddedContent(std::move(window)); });
        break;
    }
    case Privacy: {
        PrivacySettingsDialog dialog(m_presenter.privacySettingsPresenter());
        dialog.open();
        bool stored = false;
        openDialog([&] { stored = m_presenter.runPrivacySettings(dialog); });
        // Only a stored dialog broadcasts; receive then rechecks each window's page against the
        // new preferences.
        if (stored)
            Globals::broadcastCommand(BroadcastCommand::SystemEnabled, false);
        break;
    }
    case NoPromptSites: editNoPromptSites(); break;
    case Other: otherSettings(); break;
    case ClearCache: clearCache(); break;
    case Help: m_presenter.showHelp(Globals::dataFilePath("help.html")); break;
    case Tour: m_presenter.openInNewWindow(GURL(GURL::fileNameToURL(Globals::dataFilePath("tour.html")))); break;
    case About: openDialog([&] { m_presenter.showAbout(); }); break;
    case Move:
        // Pointer motion now moves the icon through mouseMove, and the next click ends the move
        // through click.
        m_dragging = true;
        m_presenter.captureMouse(true);
        break;
    case ReturnToTitleBar: returnToTitleBar(); break;
    case Disable: setEnabled(false); break;
    case Enable: setEnabled(true); break;
    case CookieSettings: {
        CookieSettingsDialog dialog;
        dialog.open();
        openDialog([&] { m_presenter.runCookieSettings(dialog); });
        break;
    }
    case OverrideCookieSettings: {
        SiteCookieDialog dialog(m_owner.pendingURL());
        dialog.open();
        openDialog([&] { m_presenter.runSiteCookieSettings(dialog); });
        break;
    }
    case CookieOverrideSites: {
        CookieOverrideListDialog dialog;
        dialog.open();
        openDialog([&] { m_presenter.runCookieOverrideList(dialog); });
        break;
    }
    case Cookies: {
        CookieHistoryWindow window;
        window.open();
        openDialog([&] { m_presenter.runCookieHistory(window); });
        break;
    }
    case CookieReport: m_presenter.showMessage(cookieReport(), "Cookie Report", StatusPresenter::Icon::Exclamation); break;
    default: break;
    }
}

void StatusWindow::receive(BroadcastCommand command)
{
    switch (command) {
    case BroadcastCommand::SystemEnabled:
        setIndicator(StatusIcon::NoPolicy, false, GString());
        // Keep leaves a running check to run unless it has shown its last state, so enabling does
        // not restart every window's check.
        m_owner.startCheck(nullptr, P3PObject::RunningCheck::Keep);
        break;
    case BroadcastCommand::SystemDisabled: setIndicator(StatusIcon::Disabled, false, kClickHere); break;
    case BroadcastCommand::IndicatorMoved: place(); break;
    default: break;
    }
}

// Once a process, whether or not it has windows.
void StatusWindow::reloadShared(BroadcastCommand command)
{
    // A read failure is swallowed, so deliverToProcess still hands the command to every window.
    try {
        switch (command) {
        case BroadcastCommand::SystemEnabled: holdEnabled(true); break;
        case BroadcastCommand::SystemDisabled: holdEnabled(false); break;
        case BroadcastCommand::PrivacyPreferencesChanged:
            Settings::the().readSettings();
            preferenceFilePath(true);
            break;
        case BroadcastCommand::CookieRuleSetChanged: readCookieRuleSet(Globals::dataFilePath("p3pcookiepreferences.xml")); break;
        case BroadcastCommand::NoPromptSitesChanged: readNoPromptSites(Globals::dataFilePath("NoPromptSites.p3p")); break;
        case BroadcastCommand::SettingsChanged:
        case BroadcastCommand::IndicatorMoved: Settings::the().readSettings(); break;
        }
    } catch (const GException&) {
        // What could not be read stays as it was.
    }
}

void StatusWindow::openDialog(const std::function<void()>& run)
{
    // Cleared on both the normal and the exception path, so a dialog that throws does not leave
    // menu blocked.
    m_dialogOpen = true;
    try {
        run();
    } catch (...) {
        m_dialogOpen = false;
        throw;
    }
    m_dialogOpen = false;
}

void StatusWindow::openRecordURL(GString P3PMatchRecord::*attribute)
{
    P3PMatchRecord record = m_owner.matchInfo().mainRecord();
    const GString& value = record.*attribute;
    if (value.isEmpty())
        return;
    // A relative URI is resolved against the policy's URL; one that does not resolve opens
    // nothing.
    GURL resolved = record.policyURL.resolve(value);
    if (!resolved.isEmpty())
        m_presenter.openInNewWindow(resolved);
}

void StatusWindow::clearCache()
{
    try {
        PolicyCache::the().clearCache();
    } catch (const GException& exception) {
        m_presenter.showMessage(exception.what(), "Error", StatusPresenter::Icon::Error);
    }
}

void StatusWindow::viewSource()
{
    GURL policy = m_owner.matchInfo().mainPolicyURL();
    if (policy.isEmpty())
        return;
    // An empty file name means the policy is not in the cache; the message names the policy URL.
    GString fileName = PolicyCache::the().cachedFileName(policy);
    if (fileName.isEmpty()) {
        m_presenter.showMessage(kNoSourceText, GString(kNoSourceCaption) + policy.text(), StatusPresenter::Icon::Error);
        return;
    }
    m_presenter.showPolicySource(policy, fileName);
}

void StatusWindow::editNoPromptSites()
{
    std::vector<GURL> sites = noPromptSites();
    SiteListDialog dialog(sites);
    dialog.open();
    bool ok = false;
    openDialog([&] { ok = m_presenter.runSiteList(dialog); });
    // Nothing is stored when the dialog was cancelled or the list has as many sites as the stored
    // one.
    if (!ok || sites.size() == static_cast<size_t>(noPromptSiteCount()))
        return;
    try {
        setNoPromptSites(sites);
    } catch (const GException& exception) {
        m_presenter.showMessage(exception.what(), "Error", StatusPresenter::Icon::Error);
        return;
    }
    // Other windows and processes are told only after the list was written.
    Globals::broadcastCommand(BroadcastCommand::NoPromptSitesChanged, true);
}

void StatusWindow::otherSettings()
{
    OtherSettingsDialog dialog;
    dialog.open();
    bool ok = false;
    openDialog([&] { ok = m_presenter.runOtherSettings(dialog); });
    if (!ok)
        return;
    try {
        // ok() can throw a GException, shown as a message; any result other than HotKeyChanged
        // ends here.
        if (dialog.ok() != OtherSettingsDialog::Result::HotKeyChanged)
            return;
    } catch (const GException& exception) {
        m_presenter.showMessage(exception.what(), "Error", StatusPresenter::Icon::Error);
        return;
    }
    m_presenter.assignHotKey(dialog.controls().hotKeyModifiers, dialog.controls().hotKeyKey);
    m_presenter.showMessage(OtherSettingsDialog::kHotKeyNote, "Note", StatusPresenter::Icon::Information);
}

void StatusWindow::setEnabled(bool enabled)
{
    if (!storeSettings(m_presenter, [enabled](Settings& settings) { settings.enabled = enabled; }))
        return;
    // Other windows hear of the change only once it is stored.
    Globals::broadcastCommand(enabled ? BroadcastCommand::SystemEnabled : BroadcastCommand::SystemDisabled, false);
}

void StatusWindow::mouseMove(int x, int y)
{
    if (m_dragging)
        m_presenter.moveIndicator(x, y);
}

void StatusWindow::endMove(int x, int y)
{
    m_dragging = false;
    m_presenter.captureMouse(false);
    // Leaving the title bar and the new point are stored together; other windows follow through
    // IndicatorMoved, which rereads the settings and places them.
    bool stored = storeSettings(m_presenter, [x, y](Settings& settings) {
        settings.onTitleBar = false;
        settings.xPosition = x;
        settings.yPosition = y;
    });
    if (stored)
        Globals::broadcastCommand(BroadcastCommand::IndicatorMoved, false);
}

void StatusWindow::returnToTitleBar()
{
    if (!storeSettings(m_presenter, [](Settings& settings) { settings.onTitleBar = true; }))
        return;
    // This window moves at once; the others move on the broadcast.
    place();
    Globals::broadcastCommand(BroadcastCommand::IndicatorMoved, false);
}

void StatusWindow::place()
{
    // The settings lock stays held while the presenter is asked, so the flag and the point come
    // from one record.
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    if (settings.onTitleBar)
        m_presenter.dockIndicator();
    else
        m_presenter.moveIndicator(settings.xPosition, settings.yPosition);
}

GString StatusWindow::cookieReport()
{
    P3PMatchInfo::CookieCounts counts = m_owner.matchInfo().cookieCounts();
    GString page = m_owner.pendingURL().text();
    // The page URL fills both this-site lines; the counts come from the window's match info.
    return formatMarker("Cookies from \"%s\" detected: %d   \nCookies from \"%s\" blocked: %d    \n"
                        "Cookies from other sites detected: %d   \nCookies from other sites blocked: %d    ",
        { page, counts.thisSite, page, counts.thisSiteBlocked, counts.otherSites, counts.otherSitesBlocked });
}
