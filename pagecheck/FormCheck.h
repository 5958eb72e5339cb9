#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "pagecheck/PageCheck.h"

class FormWarningDialog;

// What the form check asks of the host: to show the form warning modally
// and return how it was closed (FormWarningDialog::close's result).
class FormWarningPresenter {
public:
    virtual ~FormWarningPresenter() = default;
    virtual int showFormWarning(FormWarningDialog& dialog) = 0;
};

// What a form submission check found and decided.
struct FormCheckResult {
    // The target's policy for POST, or empty.
    GURL policy;
    // The mismatch count, -1 no policy (or one that cannot be evaluated), -2
    // the preference file unreadable.
    int result { 0 };
    bool warned { false };
    bool cancelled { false };
    P3PMatchRecord record;
};

namespace FormCheck {

// Finds and evaluates the target's policy for POST (the policy cache's
// files, the well-known location, hinted files; never a link element or a
// header), with the indicator at Checking meanwhile and restored from the
// window's verdict afterwards. The mismatch count; -1 when there is no policy
// or it cannot be evaluated, -2 when the preference file cannot be read.
int checkFormTarget(const GURL& target, P3PMatchRecord& record, P3PMatchInfo& store, CheckObserver& observer,
    GURL* policyFound = nullptr);

// The check before a navigation goes to `target`: a POST (a form's data),
// unless form warnings are off or the site is a no-prompt site, is warned of
// when the policy does not match or is missing, and the dialog's "this
// site" box applied; a GET passes unchecked.
FormCheckResult checkFormSubmission(const GURL& target, RequestMethod method, P3PMatchInfo& store, CheckObserver& observer,
    FormWarningPresenter& presenter);

}
