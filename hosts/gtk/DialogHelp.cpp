#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GOS.h"
#include "browser/globals/Globals.h"
#include "hosts/common/DataDirectory.h"
#include "hosts/gtk/GtkHelpers.h"

// Help pages come from the installed data, which holds every topic, so
// that the links between topics find their pages.
void Dialogs::help(GtkWindow* parent, const GString& topic)
{
    GString directory = shippedDataDirectory();
    if (directory.isEmpty() || !GOS::fileExists(directory + "/" + topic))
        directory = Globals::moduleDirectory();
    GString path = directory + "/" + topic;
    if (!GOS::fileExists(path))
        return;
    showPage(parent, "Corvane Pellucin Help", GURL::fileNameToURL(path), true, 640, 520);
}
