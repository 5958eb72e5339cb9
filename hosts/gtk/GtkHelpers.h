#pragma once

#include "VezizEvuvo/GString.h"

#include "hosts/gtk/Gtk.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Owns one reference of a GObject and drops it when it goes.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Runs `work` on the main loop: once nothing else waits, or, with a higher
// `priority`, ahead of idle work and of the next frame. Works of one
// priority run in the order posted. May be called from any thread; never
// waits.
void runOnMainLoop(std::function<void()> work, int priority = G_PRIORITY_DEFAULT_IDLE);

namespace Dialogs {

// Responses of buttons that do not close a dialog, by control id.
enum { SelectResponse = 334, OverrideListResponse = 370, DeleteResponse = 354 };

// A modal dialog over `parent`, reported with --report when it opens; with
// a header bar when the desktop asks dialogs for one.
GtkWidget* newDialog(GtkWindow* parent, const char* title);
// A window of its own that shows something (help, a summary, a policy):
// not modal, and in a window group of its own, so that neither a modal
// dialog it was opened from nor it freezes the other. It belongs to
// `parent`, closes with it and gives it the keys back when it closes;
// Close or Escape destroys it.
GtkWidget* newViewer(GtkWindow* parent, const char* title);
// A viewer that is not run yet holds its browser window's input until it
// closes, as a modal dialog does; viewers opened from it still take input.
void makeModal(GtkWidget* viewer);
// Packs a widget into a dialog's content area, below those before it.
void add(GtkWidget* dialog, GtkWidget* widget);
// A check box whose label marks its access key with "&".
GtkWidget* checkBox(const char* text, bool active);
bool checked(GtkWidget* box);
// Radio buttons in a framed group added to `dialog`; returns them in the
// order given.
std::vector<GtkWidget*> radioGroup(GtkWidget* dialog, const char* title, std::initializer_list<const char*> labels, size_t selected);
size_t selectedIndex(const std::vector<GtkWidget*>& buttons);
// A line under the choices above it that says what the chosen one does;
// `update` gives it its text again whenever one of `buttons` is chosen.
void addEffectLine(GtkWidget* dialog, const std::vector<GtkWidget*>& buttons, std::function<GString()> update);
// A list in a scrolled window of a height for about `rows` rows, packed
// into the dialog so that it takes the room the dialog is given.
GtkWidget* addScrolled(GtkWidget* dialog, GtkWidget* list, int rows);
// The row selected in a one-selection list, if any.
std::optional<size_t> selectedRow(GtkWidget* list);
// With --report, each window a dialog opens is a JSON line, so that scripts
// see what a command opened.
void reportOpened(const char* title, const GString& text = GString());

// The buttons in GNOME's order: Help apart at the start, then the
// dialog's own, then Cancel and the affirmative button, which is the
// default. These labels are the host's: an access key that one of the
// dialog's own labels uses is dropped from them when the dialog shows.
void addHelpButton(GtkWidget* dialog);
GtkWidget* addButton(GtkWidget* dialog, const char* label, int response);
void addCancelAndOk(GtkWidget* dialog, const char* ok = "_OK");
GtkWidget* addHostButton(GtkWidget* dialog, const char* label, int response);

// Runs a dialog until a response other than Help (or one `handle` keeps
// open by returning true) ends it, showing the help topic on each Help;
// returns the ending response.
int run(GtkWidget* dialog, const char* helpTopic, const std::function<bool(int response)>& handle = {});
// Shows a dialog that is not run: its access keys settled as run() does.
void show(GtkWidget* dialog);
// Runs an OK that may fail to store, showing why over `parent`.
void confirm(GtkWindow* parent, const std::function<void()>& ok);

// A viewer of one web page, shown once the page has loaded so that it never
// opens blank. Links the user follows open in browser windows, but with
// `localLinksInside` those to local pages (help topics) open in the viewer.
// Returns the viewer.
GtkWidget* showPage(GtkWindow* parent, const char* title, const GString& uri, bool localLinksInside, int width, int height);

// Delete, Cancel and OK of a list editor; returns Delete, greyed until a
// row is selected.
GtkWidget* addListButtons(GtkWidget* dialog, GtkWidget* list);
// Runs a list editor until it closes, handing each Delete of a selected row
// to `remove`; returns the closing response.
int runDeletingRows(GtkWidget* dialog, GtkWidget* list, const std::function<void(size_t)>& remove);

}
