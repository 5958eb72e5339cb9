#include "preferences/FormWarningDialog.h"

#include "settings/Settings.h"

const char* FormWarningDialog::sentence() const
{
    return m_record ? "The privacy policy of this form does not match your preferences." : "No privacy policy can be found for this form.";
}

FormWarningDialog::Result FormWarningDialog::close(Result result)
{
    m_thisSite = thisSiteChecked;
    if (anySiteChecked != Settings::the().getNoFormWarnings())
        Settings::the().setNoFormWarnings(anySiteChecked);
    return result;
}
