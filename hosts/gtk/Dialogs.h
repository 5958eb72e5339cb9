#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "browser/StatusWindow.h"
#include "preferences/PrivacySettingsDialog.h"

#include "hosts/gtk/Gtk.h"

#include <memory>

class CookieHistoryWindow;
class FormWarningDialog;
class OtherSettingsDialog;
class SiteListDialog;
class P3PMatchRecord;

// The privacy settings dialog's message boxes and file choosers, over the
// dialog while it is open.
class GtkPrivacyPresenter : public PrivacySettingsPresenter {
public:
    void showMessage(const GString& text, const GString& caption, Icon icon) override;
    std::optional<GString> chooseExportFile() override;
    std::optional<GString> chooseImportFile() override;

    GtkWindow* parent { nullptr };

private:
    std::optional<GString> choose(const char* title, GtkFileChooserAction action, const char* accept);
};

// The system's dialogs drawn in GTK over their logic classes, one to a
// file named after it. The dialogs run modally over `parent` and return
// when the user closed them; the viewers (Embedded Content, Policy Summary,
// Policy, Help) are windows of their own and return at once.
namespace Dialogs {

void message(GtkWindow* parent, const GString& text, const GString& caption, StatusPresenter::Icon icon);
void about(GtkWindow* parent);
// Yes or No: FormWarningDialog::Continue or Cancel.
int formWarning(GtkWindow* parent, FormWarningDialog& dialog);
bool otherSettings(GtkWindow* parent, OtherSettingsDialog& dialog);
// "Privacy Preference Settings"; true when OK stored a change.
bool privacySettings(GtkWindow* parent, PrivacySettingsDialog& dialog, GtkPrivacyPresenter& presenter);
bool siteList(GtkWindow* parent, SiteListDialog& dialog);
// The cookie dialogs: "Cookie Settings", "Select Custom Cookie Settings",
// "Change My Settings for This Site", "Cookie Override Site List", and the
// "Cookie History" window. A button that opens another cookie dialog asks
// `presenter` for it.
void cookieSettings(GtkWindow* parent, CookieSettingsDialog& dialog, CookieDialogPresenter& presenter);
void customCookieSettings(GtkWindow* parent, CustomCookieSettingsDialog& dialog);
void siteCookieSettings(GtkWindow* parent, SiteCookieDialog& dialog, CookieDialogPresenter& presenter);
void cookieOverrideList(GtkWindow* parent, CookieOverrideListDialog& dialog);
void cookieHistory(GtkWindow* parent, CookieHistoryWindow& window);
void embeddedContent(GtkWindow* parent, std::unique_ptr<EmbeddedContentWindow> window);
// "Policy Summary": the summary page in a web view of its own.
void policySummary(GtkWindow* parent, const P3PMatchRecord& record);
// "Policy": the cached source, read only.
void policySource(GtkWindow* parent, const GURL& policy, const GString& fileName);
// A help topic ("help-othersettings.html") in a viewer window, where the
// links to other topics open too.
void help(GtkWindow* parent, const GString& topic);

}
