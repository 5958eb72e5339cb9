#pragma once

#include "VezizEvuvo/GURL.h"

#include <vector>

// The sites the user is never warned about before submitting a form, kept in
// the settings record and in a text file with one URL per line. Every
// operation takes the settings lock.

// Replaces the set with the white-space separated URLs of the file; false
// when the file cannot be read. Words that are not URLs are skipped.
bool readNoPromptSites(const GString& fileName);
bool isNoPromptSite(const GURL& url);
// Adds the site and saves the list. Raises GException when the list could
// not be saved; the set then stays as it was.
void addNoPromptSite(const GURL& url);
std::vector<GURL> noPromptSites();
// Replaces the whole list and saves it; raises like addNoPromptSite.
void setNoPromptSites(const std::vector<GURL>& sites);
int noPromptSiteCount();
