#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GException.h"
#include "hosts/gtk/GtkHelpers.h"
#include "summary/SummaryPage.h"

#include <cstdio>

void Dialogs::policySummary(GtkWindow* parent, const P3PMatchRecord& record)
{
    GString file;
    try {
        file = writeSummaryFile(record);
    } catch (const GException& exception) {
        message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
        return;
    }
    showPage(parent, "Policy Summary", GURL::fileNameToURL(file).toStdString(), 660, 430);
    std::remove(file.data());
}
