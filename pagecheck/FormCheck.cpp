/*
 * Checks a form's POST target against its site's policy before the data is sent, and decides
 * whether to warn. checkFormSubmission filters the request, then checkFormTarget finds the policy
 * through policyForPost, evaluates it into the caller's record and maps the outcome to a count or
 * a negative code. The indicator shows Checking meanwhile, and restoreIndicator then restores the
 * state from the store's page verdict.
 */
#include "pagecheck/FormCheck.h"

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "policyref/PolicyCache.h"
#include "preferences/FormWarningDialog.h"
#include "settings/NoPromptSites.h"
#include "settings/Settings.h"

namespace {

// Known reference files are tried first; only on a miss is the site's well-known file loaded and
// the lookup repeated with hinted files.
GURL policyForPost(const GURL& target)
{
    PolicyCache& cache = PolicyCache::the();
    GURL policy = cache.lookupPolicy(target, "POST");
    if (policy.isEmpty()) {
        cache.loadReferenceFile(target.siteRoot().join("/w3c/p3p.xml"));
        policy = cache.lookupPolicyThroughHints(target, "POST");
    }
    return policy;
}

// If the verdict cannot be read, the indicator falls back to NoPolicy without the cookie variant.
void restoreIndicator(P3PMatchInfo& store, CheckObserver& observer)
{
    try {
        bool cookieBlocked = false;
        switch (store.verdict(cookieBlocked)) {
        case VerdictMatched: observer.setIndicator(StatusIcon::Matched, cookieBlocked, GString()); break;
        case VerdictUnMatched: observer.setIndicator(StatusIcon::UnMatched, cookieBlocked, GString()); break;
        case EmbeddedMismatch: observer.setIndicator(StatusIcon::EmbeddedMismatch, cookieBlocked, GString()); break;
        default: observer.setIndicator(StatusIcon::NoPolicy, cookieBlocked, GString()); break;
        }
    } catch (const GException&) {
        observer.setIndicator(StatusIcon::NoPolicy, false, GString());
    }
}

}

int FormCheck::checkFormTarget(const GURL& targetURL, P3PMatchRecord& record, P3PMatchInfo& store, CheckObserver& observer,
    GURL* policyFound)
{
    GURL target = targetURL;
    if (target.text() == target.siteRoot().text())
        target = GURL(target.text() + "/");
    if (!target.isWeb())
        return -1;
    observer.setIndicator(StatusIcon::Checking, false, GString());
    int result = -1;
    try {
        GURL policy = policyForPost(target);
        if (policyFound)
            *policyFound = policy;
        // A policy that cannot be evaluated (invalid) answers nothing about
        // the form: warned about as a missing one, or a site could avoid
        // every warning by serving an invalid policy.
        switch (policy.isEmpty() ? PolicyCache::Evaluation::Unavailable : PolicyCache::the().evaluatePolicy(policy, record)) {
        case PolicyCache::Evaluation::Evaluated: result = record.mismatches.count(); break;
        case PolicyCache::Evaluation::NoRuleSet: result = -2; break;
        default: result = -1; break;
        }
    } catch (const GException&) {
        result = -1;
    }
    // Runs on every path once Checking has been shown, including after a failure.
    restoreIndicator(store, observer);
    return result;
}

FormCheckResult FormCheck::checkFormSubmission(const GURL& target, const GString& postData, P3PMatchInfo& store,
    CheckObserver& observer, FormWarningPresenter& presenter)
{
    FormCheckResult outcome;
    if (postData.isEmpty() || Settings::the().getNoFormWarnings() || isNoPromptSite(target.siteRoot()))
        return outcome;
    outcome.record = P3PMatchRecord(target);
    outcome.result = checkFormTarget(target, outcome.record, store, observer, &outcome.policy);
    // Only a count of zero passes silently; -1 and -2 warn just as a mismatch does.
    if (outcome.result == 0)
        return outcome;
    // The record goes to the dialog only for a positive count, so mismatches are listed only when
    // there are any.
    FormWarningDialog dialog(target, outcome.result > 0 ? &outcome.record : nullptr);
    outcome.warned = true;
    outcome.cancelled = presenter.showFormWarning(dialog) != FormWarningDialog::Continue;
    // The site is added whether the user continued or cancelled.
    if (dialog.thisSite()) {
        addNoPromptSite(target.siteRoot());
        Globals::broadcastCommand(Globals::NoPromptSitesChanged, true);
    }
    return outcome;
}
