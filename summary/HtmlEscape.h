#pragma once

#include "VezizEvuvo/GString.h"

// WARNING: every text that comes from a web site (policy texts, URIs, rule
// descriptions) goes into generated HTML only through these.

// "&", "<", ">" and '"' as entity references; safe in element content and in
// double-quoted attribute values.
GString escapeHtml(const GString& text);
// True when the text is an absolute http or https URL, the only kind the
// summary turns into a link or an image source.
bool isWebURL(const GString& url);
