#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GOS.h"
#include "hosts/gtk/GtkHelpers.h"

void Dialogs::help(GtkWindow* parent, const GString& path)
{
    if (!GOS::fileExists(path))
        return;
    showPage(parent, "Corvane Pellucin Help", GURL::fileNameToURL(path).toStdString(), 640, 480);
}
