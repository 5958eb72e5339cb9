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

// Runs `work` on the main loop's next turn. May be called from any thread;
// never waits.
void runOnMainLoop(std::function<void()> work);

namespace Dialogs {

// Responses of buttons that do not close a dialog, by control id.
enum { HelpResponse = 368, SelectResponse = 334, OverrideListResponse = 370, DeleteResponse = 354 };

// A modal dialog over `parent`, reported with --report when it opens.
GtkWidget* newDialog(GtkWindow* parent, const char* title);
// Packs a widget into a dialog's content area, below those before it.
void add(GtkWidget* dialog, GtkWidget* widget);
// A check box whose label marks its access key with "&".
GtkWidget* checkBox(const char* text, bool active);
bool checked(GtkWidget* box);
// Radio buttons in a framed group added to `dialog`; returns them in the
// order given.
std::vector<GtkWidget*> radioGroup(GtkWidget* dialog, const char* title, std::initializer_list<const char*> labels, size_t selected);
size_t selectedIndex(const std::vector<GtkWidget*>& buttons);
// The row selected in a one-selection list, if any.
std::optional<size_t> selectedRow(GtkWidget* list);
// With --report, each window a dialog opens is a JSON line, so that scripts
// see what a command opened.
void reportOpened(const char* title, const GString& text = GString());
// A window that shows one web page, modal over `parent`; the links the user
// follows open in browser windows.
void showPage(GtkWindow* parent, const char* title, const std::string& uri, int width, int height);

// Runs a dialog until a response other than Help (or one `handle` keeps
// open by returning true) ends it, showing the help topic on each Help;
// returns the ending response.
int run(GtkWidget* dialog, const char* helpTopic, const std::function<bool(int response)>& handle = {});
// Runs an OK that may fail to store, showing why over `parent`.
void confirm(GtkWindow* parent, const std::function<void()>& ok);

// Delete, Cancel and OK of a list editor; returns Delete.
GtkWidget* addListButtons(GtkWidget* dialog);
// Runs a list editor until it closes, handing each Delete of a selected row
// to `remove`; returns the closing response.
int runDeletingRows(GtkWidget* dialog, GtkWidget* list, const std::function<void(size_t)>& remove);

}
