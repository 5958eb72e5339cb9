/*
 * Supplies the form warning's texts and applies its check boxes when it closes.
 */
#include "preferences/FormWarningDialog.h"

#include "settings/Settings.h"

const char* FormWarningDialog::sentence() const
{
    return m_record ? "The privacy policy of this form does not match your preferences." : "No privacy policy can be found for this form.";
}

// The host without its port: a person knows a site by its name.
GString FormWarningDialog::destination() const
{
    GString hostname = m_target.hostname();
    std::string_view host = hostname.view();
    // A colon with no "]" after it starts a port: "[::1]:8080" becomes "[::1]", while "[::1]"
    // keeps its inner colons.
    size_t port = host.rfind(':');
    if (port != std::string_view::npos && host.find(']', port) == std::string_view::npos)
        host = host.substr(0, port);
    return "This form is sent to " + (host.empty() ? m_target.text() : GString(host)) + ".";
}

FormWarningDialog::Result FormWarningDialog::close(Result result)
{
    m_thisSite = thisSiteChecked;
    // The setting is written only when the box differs from it.
    if (anySiteChecked != Settings::the().getNoFormWarnings())
        Settings::the().setNoFormWarnings(anySiteChecked);
    return result;
}
