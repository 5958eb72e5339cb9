#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "browser/StatusWindow.h"

#include "hosts/gtk/Gtk.h"

class CookieHistoryWindow;
class CookieOverrideListDialog;
class FormWarningDialog;
class SiteCookieDialog;
class OtherSettingsDialog;
class SiteListDialog;
class EmbeddedContentWindow;
class P3PMatchRecord;

// The system's dialogs drawn in GTK over their logic classes. Each runs
// modally over `parent` and returns when the user closed it.
namespace Dialogs {

void message(GtkWindow* parent, const GString& text, const GString& caption, StatusPresenter::Icon icon);
void about(GtkWindow* parent);
// Yes or No: FormWarningDialog::Continue or Cancel.
int formWarning(GtkWindow* parent, FormWarningDialog& dialog);
bool otherSettings(GtkWindow* parent, OtherSettingsDialog& dialog);
// "Privacy Preference Settings"; true when OK stored a change.
bool privacySettings(GtkWindow* parent);
bool siteList(GtkWindow* parent, SiteListDialog& dialog);
// The cookie dialogs: "Cookie Settings" (with "Select Custom Cookie
// Settings"), "Change My Settings for This Site", "Cookie Override Site
// List", and the "Cookie History" window.
void cookieSettings(GtkWindow* parent);
void siteCookieSettings(GtkWindow* parent, SiteCookieDialog& dialog);
void cookieOverrideList(GtkWindow* parent, CookieOverrideListDialog& dialog);
void cookieHistory(GtkWindow* parent, CookieHistoryWindow& window);
void embeddedContent(GtkWindow* parent, EmbeddedContentWindow& window, StatusPresenter& presenter);
// "Policy Summary": the summary page in a web view of its own.
void policySummary(GtkWindow* parent, const P3PMatchRecord& record);
// "Policy": the cached source, read only.
void policySource(GtkWindow* parent, const GURL& policy, const GString& fileName);
// A help page of the data directory in a viewer window.
void help(GtkWindow* parent, const GString& path);

}
