#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "record/P3PMatchRecord.h"

// The logic of the "Warning" shown before a form goes to a site whose POST
// policy does not match the preferences or cannot be found. Yes (1)
// continues the submission, No (2) cancels it; the "any site" box is applied
// by the dialog itself, the "this site" box is left to the caller.
class FormWarningDialog {
public:
    enum Result { Continue = 1, Cancel = 2 };
    static constexpr const char* kCaption = "Warning";
    static constexpr const char* kQuestion = "Would you like to continue submitting this form?";
    static constexpr const char* kThisSiteBox = "&Do not warn me about forms on this site again";
    static constexpr const char* kAnySiteBox = "Do not warn me about forms on &any site";
    static constexpr const char* kYesButton = "&Yes";
    static constexpr const char* kNoButton = "&No";
    static constexpr const char* kMoreInfoButton = "&More Info";

    // `target`: where the form goes. `record`: the target's evaluated record
    // when its policy was found and does not match; null otherwise. The
    // caller keeps it alive.
    FormWarningDialog(const GURL& target, const P3PMatchRecord* record) : m_target(target), m_record(record) { }

    const char* sentence() const;
    // The site the form goes to, in words: the sentence alone does not say
    // which site a page's form reaches.
    GString destination() const;
    // "&More Info" opens the record's policy summary; hidden without one.
    bool moreInfoVisible() const { return m_record != nullptr; }
    const P3PMatchRecord* record() const { return m_record; }

    bool thisSiteChecked { false };
    bool anySiteChecked { false };

    // Applies the "any site" box (stored at once when it changed) and ends
    // with `result`. Raises GException when the setting cannot be stored.
    Result close(Result result);
    // The state of the "this site" box when the dialog was closed.
    bool thisSite() const { return m_thisSite; }

private:
    GURL m_target;
    const P3PMatchRecord* m_record;
    bool m_thisSite { false };
};
