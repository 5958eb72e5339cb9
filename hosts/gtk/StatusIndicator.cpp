/*
 * Draws one browser window's privacy indicator and hosts the dialogs its status window asks for.
 * State arrives through showIndicator and checkEnded, possibly off the main loop, and is posted to
 * the main loop behind a shared alive flag. draw then sets the tooltip, accessible text, icon
 * frame, spinner timer and cursor, and reports changes. A click asks the status window for a menu
 * and pops it up, and chosen commands run on a later main loop turn. The button sits in a dock in
 * the header bar or, once moved, in a small window of its own that the browser window's signals
 * keep in place.
 */
#include "hosts/gtk/StatusIndicator.h"

#include "globals/Globals.h"
#include "browser/P3PObject.h"
#include "json/Json.h"
#include "hosts/common/Mnemonic.h"
#include "hosts/gtk/BrowserWindow.h"
#include "hosts/gtk/Dialogs.h"
#include "hosts/gtk/GtkHelpers.h"
#include "settings/Settings.h"

#include "hosts/gtk/Gtk.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Checking plays the frames from its own to this one, and again.
constexpr int kLastFrame = 12;
// The spinner's period: one frame every 150 ms while animated.
constexpr guint kFrameMilliseconds = 150;
constexpr int kIconPixels = 16;

// What a screen reader says for each state.
const char* spokenState(StatusIcon icon)
{
    switch (icon) {
    case StatusIcon::Matched: return "the site's privacy policy matches your preferences";
    case StatusIcon::EmbeddedMismatch: return "the page's policy matches, but some embedded content does not";
    case StatusIcon::NoPolicy: return "no valid privacy policy found";
    case StatusIcon::UnMatched: return "the site's privacy policy does not match your preferences";
    case StatusIcon::Disabled: return "disabled";
    case StatusIcon::Idle: return "nothing to check on this page";
    case StatusIcon::Checking: return "checking the privacy policy";
    }
    // Reached only for a value outside the listed states, which is spoken as nothing.
    return "";
}

// The state in bold, then the sentence of the page's policy. Idle's kept
// sentence belongs to an earlier page.
std::string tooltipMarkup(const IndicatorView& indicator)
{
    // Escaping keeps text such as "a<b" literal in the markup, as "a&lt;b".
    gchar* headline = g_markup_escape_text(indicator.headline.data(), -1);
    std::string markup = std::string("<b>") + headline + "</b>";
    g_free(headline);
    if (indicator.icon != StatusIcon::Idle && !indicator.tooltip.isEmpty()) {
        gchar* sentence = g_markup_escape_text(indicator.tooltip.data(), -1);
        markup += std::string("\n\n") + sentence;
        g_free(sentence);
    }
    return markup;
}

// A moved indicator is no higher than a title bar's icon, and its window
// shows nothing around it; back on the title bar, without the "floating"
// class, it is a header bar button again.
void makeCompact(GtkWidget* button)
{
    GtkCssProvider* css = gtk_css_provider_new();
    // The rule matches only while the button has the floating class, which moveIndicator adds and
    // dockIndicator removes.
    gtk_css_provider_load_from_data(css, "button.floating { padding: 1px; margin: 0; min-height: 0; min-width: 0; border: none; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference to the provider, so dropping ours leaves the rule
    // in force.
    g_object_unref(css);
}

// 1 CTRL, 3 CTRL+ALT, 5 CTRL+SHIFT, 7 CTRL+ALT+SHIFT; anything else none.
GdkModifierType modifiersOf(HotKeyModifiers value)
{
    switch (value) {
    case HotKeyModifiers::Ctrl: return GDK_CONTROL_MASK;
    case HotKeyModifiers::CtrlAlt: return GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK);
    case HotKeyModifiers::CtrlShift: return GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    case HotKeyModifiers::CtrlAltShift: return GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK);
    }
    return GdkModifierType(0);
}

void writeMenu(JsonWriter& json, const std::vector<StatusMenuItem>& items)
{
    json.beginArray();
    for (const StatusMenuItem& item : items) {
        // The field goes out under the key "greyed", and the command is written as a number.
        json.beginObject().key("text").value(item.text).key("command").value(static_cast<long>(item.command)).key("greyed").value(item.grayed);
        if (!item.submenu.empty()) {
            json.key("submenu");
            writeMenu(json, item.submenu);
        }
        json.endObject();
    }
    json.endArray();
}

GtkWidget* buildMenu(const std::vector<StatusMenuItem>& items, StatusWindow& status)
{
    GtkWidget* menu = gtk_menu_new();
    for (const StatusMenuItem& item : items) {
        // An item with empty text becomes a separator; any other item gets mnemonic markup made
        // from its text.
        GtkWidget* entry = item.text.isEmpty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_mnemonic(mnemonic(item.text.view()).c_str());
        gtk_widget_set_sensitive(entry, !item.grayed);
        if (!item.submenu.empty())
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), buildMenu(item.submenu, status));
        else if (item.command) {
            g_object_set_data(G_OBJECT(entry), "command", GINT_TO_POINTER(item.command));
            g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, StatusWindow* window) {
                int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chosen), "command"));
                // After the menu has closed, as a posted command would run.
                runOnMainLoop([window, command] { window->command(command); });
            }), &status);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    return menu;
}

}

StatusIndicator::StatusIndicator(BrowserWindow& window)
    : m_window(window)
    , m_button(gtk_button_new())
    , m_image(gtk_image_new())
    , m_dock(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0))
    , m_accelerators(gtk_accel_group_new())
    , m_alive(std::make_shared<bool>(true))
{
    gtk_widget_set_name(m_button, "indicator");
    gtk_button_set_relief(GTK_BUTTON(m_button), GTK_RELIEF_NONE);
    // The image sits in the button and the button in the dock, and widget() hands the dock to the
    // header bar.
    gtk_container_add(GTK_CONTAINER(m_button), m_image);
    gtk_container_add(GTK_CONTAINER(m_dock), m_button);
    followWindow();
    gtk_image_set_pixel_size(GTK_IMAGE(m_image), kIconPixels);
    makeCompact(m_button);
    // Present from the start, so that nothing in the header bar moves when
    // the first check begins.
    drawIcon(m_shown);
    describe(m_shown);
    g_signal_connect(m_button, "clicked", G_CALLBACK(+[](GtkButton*, StatusIndicator* self) { self->click(); }), this);
    // The group is attached to the window once here; assignHotKey only swaps the closure inside
    // it.
    gtk_window_add_accel_group(m_window.gtkWindow(), m_accelerators);
}

StatusIndicator::~StatusIndicator()
{
    *m_alive = false;
    // The spinner timer holds a plain pointer to this object, so it is removed before the object
    // goes.
    if (m_animation)
        g_source_remove(m_animation);
    if (m_floating)
        gtk_widget_destroy(m_floating);
    g_object_unref(m_accelerators);
}

GtkWindow* StatusIndicator::parent() const
{
    return m_window.gtkWindow();
}

GtkWindow* StatusIndicator::activeDialog() const
{
    GtkWindow* front = parent();
    // Walks every toplevel. When several visible modal windows are transient for the browser
    // window, the last one listed wins.
    GLibList* windows = gtk_window_list_toplevels();
    for (GLibList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_transient_for(window) == parent() && gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            front = window;
    }
    g_list_free(windows);
    return front;
}

// A check's states are drawn ahead of the page's own idle work, so the
// final one shows in the frame after the check; its end comes after them.
void StatusIndicator::showIndicator(const IndicatorView& indicator)
{
    // The view and the flag are captured by copy, so the job does not depend on the caller's data
    // once posted.
    runOnMainLoop([alive = m_alive, this, indicator] {
        if (*alive)
            draw(indicator);
    }, G_PRIORITY_DEFAULT);
}

void StatusIndicator::draw(const IndicatorView& indicator)
{
    // Compared before m_shown is overwritten. An unchanged state is still redrawn but is not
    // reported again.
    bool changed = indicator.icon != m_shown.icon || indicator.tooltip != m_shown.tooltip
        || indicator.cookieVariant != m_shown.cookieVariant || indicator.headline != m_shown.headline;
    m_shown = indicator;
    gtk_widget_set_tooltip_markup(m_button, tooltipMarkup(indicator).c_str());
    describe(indicator);
    // Any running spinner stops first, so a new state never leaves two timers stepping frames.
    if (m_animation) {
        g_source_remove(m_animation);
        m_animation = 0;
    }
    drawIcon(indicator);
    if (indicator.animated) {
        m_animation = g_timeout_add(kFrameMilliseconds, +[](gpointer data) -> gboolean {
            auto* self = static_cast<StatusIndicator*>(data);
            // Steps one frame per tick up to frame 12, then back to the Checking frame on the next
            // tick.
            self->setFrame(self->m_frame >= kLastFrame ? static_cast<int>(IndicatorFrame::Checking) : self->m_frame + 1);
            return G_SOURCE_CONTINUE;
        }, this);
    }
    // Before the button is realized it has no window, so no cursor is set on that draw.
    if (GdkWindow* window = gtk_widget_get_window(m_button)) {
        // A null cursor makes the window use its parent's cursor again, which clears the wait
        // cursor once busy is false.
        GdkCursor* cursor = indicator.busy ? gdk_cursor_new_from_name(gdk_window_get_display(window), "wait") : nullptr;
        gdk_window_set_cursor(window, cursor);
        if (cursor)
            g_object_unref(cursor);
    }
    if (changed && browserHost().reporting)
        report(indicator);
}

// Idle has a frame of its own: the first of the spinner's would make a page
// with nothing to check look like a check starting.
void StatusIndicator::drawIcon(const IndicatorView& indicator)
{
    if (indicator.icon == StatusIcon::Idle) {
        gtk_image_set_from_icon_name(GTK_IMAGE(m_image), "pellucin-indicator-idle-symbolic", GTK_ICON_SIZE_BUTTON);
        return;
    }
    // This also sets m_frame, so a spinner started just after counts on from the frame drawn here.
    setFrame(static_cast<int>(indicator.frame));
}

void StatusIndicator::setFrame(int frame)
{
    m_frame = frame;
    // The frame number is part of the icon name, so each frame the spinner or a state reaches
    // needs an icon of that number in the theme.
    std::string name = "pellucin-indicator-" + std::to_string(frame) + "-symbolic";
    gtk_image_set_from_icon_name(GTK_IMAGE(m_image), name.c_str(), GTK_ICON_SIZE_BUTTON);
}

void StatusIndicator::describe(const IndicatorView& indicator)
{
    AtkObject* accessible = gtk_widget_get_accessible(m_button);
    // Disabled with cookieVariant set, for instance, reads "Privacy: disabled, cookies blocked".
    std::string name = std::string("Privacy: ") + spokenState(indicator.icon) + (indicator.cookieVariant ? ", cookies blocked" : "");
    atk_object_set_name(accessible, name.c_str());
    // An empty tooltip is replaced by the status window's click hint.
    atk_object_set_description(accessible, indicator.tooltip.isEmpty() ? StatusWindow::kClickHere : indicator.tooltip.data());
}

void StatusIndicator::report(const IndicatorView& indicator)
{
    JsonWriter json;
    json.beginObject();
    json.key("url").value(GString(m_window.locationURL()));
    json.key("indicator").value(statusIconName(indicator.icon, indicator.cookieVariant));
    json.key("tooltip").value(indicator.tooltip);
    json.key("headline").value(indicator.headline);
    // The policy URL is read from the window's match info at the time of drawing, not from the
    // view.
    json.key("policy").value(m_window.object().matchInfo().mainPolicyURL().text());
    browserHost().report(json.endObject().text());
}

namespace {

// Without a sound card or a sound server the sound libraries only print
// their failures on stderr: the sounds are simply not played.
bool canPlaySounds()
{
    // Worked out once per process. A first line of /proc/asound/cards without "no soundcards" is
    // enough; otherwise a sound server socket in the user's runtime directory is looked for.
    static const bool available = [] {
        std::ifstream cards("/proc/asound/cards");
        std::string first;
        if (std::getline(cards, first) && first.find("no soundcards") == std::string::npos)
            return true;
        std::filesystem::path runtime = g_get_user_runtime_dir();
        std::error_code error;
        // The error_code form keeps an unreadable directory from throwing; it counts as no sound.
        return std::filesystem::exists(runtime / "pulse/native", error) || std::filesystem::exists(runtime / "pipewire-0", error);
    }();
    return available;
}

}

void StatusIndicator::playSound(Sound sound)
{
    if (!canPlaySounds())
        return;
    // The file name carries the enum's number: a Sound of value 2 plays sound-2.wav from the data
    // directory.
    std::string path = Globals::dataFilePath(("sound-" + std::to_string(static_cast<int>(sound)) + ".wav").c_str()).toStdString();
    // Played from the main loop through the canberra GTK context, whichever thread asked.
    runOnMainLoop([path] { ca_context_play(ca_gtk_context_get(), 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr); });
}

void StatusIndicator::checkEnded()
{
    // Guarded like showIndicator, so countCheckEnd runs only while this indicator lives.
    runOnMainLoop([alive = m_alive, this] {
        if (*alive)
            m_window.countCheckEnd();
    }, G_PRIORITY_DEFAULT);
}

void StatusIndicator::click()
{
    // A click that ends a move puts the icon where the pointer is.
    int x = 0, y = 0;
    pointerInWindow(x, y);
    // An empty optional means there is no menu to show for this click.
    std::optional<std::vector<StatusMenuItem>> menu = m_window.object().statusWindow().click(x, y);
    if (!menu)
        return;
    JsonWriter json;
    json.beginObject().key("menu");
    writeMenu(json, *menu);
    // The same items go out as JSON through browserHost().report before the menu opens.
    browserHost().report(json.endObject().text());
    GtkWidget* widget = buildMenu(*menu, m_window.object().statusWindow());
    gtk_menu_attach_to_widget(GTK_MENU(widget), m_button, nullptr);
    // The menu's top-right corner goes to the button's bottom-right corner, so it opens below the
    // icon, right-aligned with it.
    gtk_menu_popup_at_widget(GTK_MENU(widget), m_button, GDK_GRAVITY_SOUTH_EAST, GDK_GRAVITY_NORTH_EAST, nullptr);
}

void StatusIndicator::showMessage(const GString& text, const GString& caption, Icon icon)
{
    Dialogs::message(parent(), text, caption, icon);
}

void StatusIndicator::openInNewWindow(const GURL& url)
{
    BrowserWindow::open(url.text().toStdString());
}

void StatusIndicator::showHelp(const GString& path)
{
    // Only the file name of the given path reaches the help dialog; any directories are dropped.
    Dialogs::help(parent(), GString(std::filesystem::path(path.toStdString()).filename().string()));
}

void StatusIndicator::showAbout()
{
    Dialogs::about(parent());
}

PrivacySettingsPresenter& StatusIndicator::privacySettingsPresenter()
{
    // The parent is set on each call, so the presenter's dialogs sit over this browser window.
    m_privacy.parent = parent();
    return m_privacy;
}

bool StatusIndicator::runPrivacySettings(PrivacySettingsDialog& dialog)
{
    return Dialogs::privacySettings(parent(), dialog, m_privacy);
}

bool StatusIndicator::runSiteList(SiteListDialog& dialog)
{
    return Dialogs::siteList(parent(), dialog);
}

bool StatusIndicator::runOtherSettings(OtherSettingsDialog& dialog)
{
    return Dialogs::otherSettings(parent(), dialog);
}

void StatusIndicator::showEmbeddedContent(std::unique_ptr<EmbeddedContentWindow> window)
{
    Dialogs::embeddedContent(parent(), std::move(window));
}

void StatusIndicator::runCookieSettings(CookieSettingsDialog& dialog)
{
    Dialogs::cookieSettings(parent(), dialog, *this);
}

void StatusIndicator::runCustomCookieSettings(CustomCookieSettingsDialog& dialog)
{
    // Takes the front dialog as parent, so it stacks over a modal dialog already open on the
    // window.
    Dialogs::customCookieSettings(activeDialog(), dialog);
}

void StatusIndicator::runSiteCookieSettings(SiteCookieDialog& dialog)
{
    Dialogs::siteCookieSettings(parent(), dialog, *this);
}

void StatusIndicator::runCookieOverrideList(CookieOverrideListDialog& dialog)
{
    Dialogs::cookieOverrideList(parent(), dialog);
}

void StatusIndicator::runCookieHistory(CookieHistoryWindow& window)
{
    Dialogs::cookieHistory(parent(), window);
}

void StatusIndicator::assignHotKey(HotKeyModifiers modifiers, HotKey key)
{
    // The old shortcut always goes first, so a key outside F9 to F12 leaves no shortcut at all.
    if (m_hotKey)
        gtk_accel_group_disconnect(m_accelerators, m_hotKey);
    m_hotKey = nullptr;
    if (key < HotKey::F9 || key > HotKey::F12)
        return;
    // CTRL+ALT with F9 to F12 is taken by most Linux desktops to switch to
    // a text console; the other three modifier choices reach the window.
    m_hotKey = g_cclosure_new_swap(G_CALLBACK(+[](StatusIndicator* self) {
        self->click();
        return TRUE;
    }), this, nullptr);
    // The F keys have consecutive key values, so F11 is GDK_KEY_F9 plus 2.
    gtk_accel_group_connect(m_accelerators, GDK_KEY_F9 + static_cast<guint>(static_cast<int>(key) - static_cast<int>(HotKey::F9)), modifiersOf(modifiers), GtkAccelFlags(0), m_hotKey);
}

void StatusIndicator::pointerInWindow(int& x, int& y) const
{
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    // Screen position minus the window's origin: a pointer at (500, 300) over a window at (100,
    // 50) gives (400, 250).
    gdk_device_get_position(pointer, nullptr, &x, &y);
    int left = 0, top = 0;
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window.gtkWindow())))
        gdk_window_get_origin(window, &left, &top);
    x -= left;
    y -= top;
}

// The moved icon lives in a small window of its own, which belongs to its
// browser window: it goes with it when minimised and keeps its place on it.
// The place is kept from the browser window's corner, so that each
// window's icon sits on its own window.
void StatusIndicator::moveIndicator(int x, int y)
{
    // Only the first move builds the window and takes the button out of the dock; later moves only
    // change the place.
    if (!m_floating) {
        m_floating = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(m_floating), "Corvane Pellucin indicator");
        gtk_window_set_decorated(GTK_WINDOW(m_floating), FALSE);
        gtk_window_set_resizable(GTK_WINDOW(m_floating), FALSE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_floating), TRUE);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(m_floating), TRUE);
        gtk_window_set_accept_focus(GTK_WINDOW(m_floating), FALSE);
        gtk_window_set_type_hint(GTK_WINDOW(m_floating), GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_transient_for(GTK_WINDOW(m_floating), m_window.gtkWindow());
        // The extra reference keeps the button alive between leaving the dock, which drops the
        // dock's reference, and joining the new window.
        g_object_ref(m_button);
        gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(m_button)), m_button);
        gtk_container_add(GTK_CONTAINER(m_floating), m_button);
        g_object_unref(m_button);
        gtk_style_context_add_class(gtk_widget_get_style_context(m_button), "floating");
        // While the browser window is hidden, the icon window stays hidden too; the map handler in
        // followWindow shows it later.
        if (gtk_widget_get_visible(GTK_WIDGET(m_window.gtkWindow())))
            gtk_widget_show_all(m_floating);
    }
    m_place = { x, y };
    placeFloating();
}

void StatusIndicator::placeFloating()
{
    int left = 0, top = 0;
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window.gtkWindow())))
        gdk_window_get_origin(window, &left, &top);
    // Adds the stored offset to the window's screen origin: origin (100, 50) with place (400, 8)
    // puts the icon at (500, 58).
    gtk_window_move(GTK_WINDOW(m_floating), left + m_place.first, top + m_place.second);
}

// Follows the browser window: its moves, and its minimising.
void StatusIndicator::followWindow()
{
    GtkWidget* window = GTK_WIDGET(m_window.gtkWindow());
    g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, StatusIndicator* self) {
        if (self->m_floating)
            self->placeFloating();
        // FALSE lets the browser window's other handlers see the event too.
        return FALSE;
    }), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, StatusIndicator* self) {
        if (self->m_floating)
            gtk_widget_set_visible(self->m_floating, !(event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)));
        return FALSE;
    }), this);
    g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget*, StatusIndicator* self) {
        if (self->m_floating) {
            gtk_widget_show_all(self->m_floating);
            self->placeFloating();
        }
    }), this);
}

void StatusIndicator::dockIndicator()
{
    if (!m_floating)
        return;
    // Same reference steps as in moveIndicator. Reordering to 0 puts the button first in the dock
    // again.
    g_object_ref(m_button);
    gtk_container_remove(GTK_CONTAINER(m_floating), m_button);
    gtk_box_pack_start(GTK_BOX(m_dock), m_button, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(m_dock), m_button, 0);
    g_object_unref(m_button);
    gtk_style_context_remove_class(gtk_widget_get_style_context(m_button), "floating");
    // Destroyed only after the button has left it, so the button survives for the next move.
    gtk_widget_destroy(m_floating);
    m_floating = nullptr;
}

// While the icon is moved it follows the pointer; the next click puts it
// down. Both are given from the browser window's corner.
void StatusIndicator::captureMouse(bool capture)
{
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    if (!capture) {
        gdk_seat_ungrab(seat);
        return;
    }
    GtkWidget* window = GTK_WIDGET(m_window.gtkWindow());
    // These masks make the browser window receive motion and presses during the grab.
    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
    // Every pointer event comes to the browser window itself, not to the page
    // or the icon under the pointer, which would keep the click.
    gdk_seat_grab(seat, gtk_widget_get_window(window), GDK_SEAT_CAPABILITY_POINTER, FALSE, nullptr, nullptr, nullptr, nullptr);
    // The grab is made on each call, but the handlers are connected only once per indicator, so
    // repeated captures do not add calls.
    if (m_pointerWatched)
        return;
    m_pointerWatched = true;
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion*, StatusIndicator* self) {
        int x = 0;
        int y = 0;
        self->pointerInWindow(x, y);
        self->m_window.object().statusWindow().mouseMove(x, y);
        // Returning true while dragging stops motion from reaching other handlers; otherwise it
        // passes on.
        return gboolean(self->m_window.object().statusWindow().dragging());
    }), this);
    g_signal_connect(window, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, StatusIndicator* self) -> gboolean {
        StatusWindow& status = self->m_window.object().statusWindow();
        // Presses outside a drag go on as usual. During one, the press goes to the status window
        // and is consumed.
        if (!status.dragging())
            return FALSE;
        int x = 0;
        int y = 0;
        self->pointerInWindow(x, y);
        status.click(x, y);
        return TRUE;
    }), this);
}

void StatusIndicator::showPolicySummary(const P3PMatchRecord& record)
{
    // Over the front dialog, as showPolicySource below also does.
    Dialogs::policySummary(activeDialog(), record);
}

void StatusIndicator::showPolicySource(const GURL& policy, const GString& fileName)
{
    Dialogs::policySource(activeDialog(), policy, fileName);
}
