/*
 * Builds a self-contained HTML error page as one string. The failing address and the cause are
 * each HTML-escaped through GString, then spliced between fixed markup and inline styles.
 */
#include "hosts/gtk/ErrorPage.h"

#include "summary/HtmlEscape.h"

std::string errorPage(const std::string& url, const std::string& cause)
{
    // Escaped before splicing, so an address holding "<" or "&" shows as text and does not become
    // markup.
    std::string address = escapeHtml(GString(url)).toStdString();
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Unable to load the page</title><style>"
           "body{font-family:sans-serif;max-width:40em;margin:4em auto;padding:0 1em;color:#2e3436;background:#fafafa}"
           "h1{font-size:1.6em}code{word-break:break-all}p.cause{color:#a51d2d}"
           "</style></head><body><h1>Unable to load the page</h1>"
           "<p>The page <code>" + address + "</code> could not be loaded.</p>"
           "<p class=\"cause\">" + escapeHtml(GString(cause)).toStdString() + "</p>"
           "<p>Check the address for typing errors, check that the site is running and that this computer is on the network, "
           "then reload the page (Ctrl+R).</p></body></html>";
}
