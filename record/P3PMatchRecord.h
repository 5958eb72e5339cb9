#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "record/SummaryStatement.h"

#include <array>
#include <cstdint>

// Everything learnt about one URL's policy: which policy applies, whether it
// matches the preferences, why not, and the texts the summary shows.
//
// A value type: copies are deep for its own fields, while the statements and
// dispute entries are shared. Not locked; its owner guards it.
struct P3PMatchRecord {
    enum Match : int32_t { Unknown = -1, Matched = 0, UnMatched = 1 };
    // A match result as verdicts and JSON lines carry it: "matched",
    // "unmatched", "unknown" (any other value).
    static const char* matchWord(int32_t match);
    // The same as a sentence says it: "matched", "not matched", "unknown".
    static const char* matchPhrase(int32_t match);

    // The business contact fields, in the order of their summary keys.
    enum ContactField {
        BusinessName,
        BusinessPostalName,
        BusinessPostalStreet,
        BusinessPostalCity,
        BusinessPostalStateprov,
        BusinessPostalCode,
        BusinessPostalCountry,
        BusinessTelephoneIntCode,
        BusinessTelephoneLocCode,
        BusinessTelephoneNumber,
        BusinessTelephoneExt,
        BusinessTelephoneComment,
        BusinessFaxIntCode,
        BusinessFaxLocCode,
        BusinessFaxNumber,
        BusinessFaxExt,
        BusinessFaxComment,
        BusinessOnlineEmail,
        BusinessOnlineURI,
        ContactFieldCount
    };
    // "BusinessName" ... "BusinessOnlineURI".
    static const char* contactKey(ContactField field);

    P3PMatchRecord() = default;
    explicit P3PMatchRecord(const GURL& url) : url(url) { }

    GString contact(ContactField field) const { return contactFields[field]; }

    GURL url;
    GURL policyURL;
    int32_t match { Unknown };
    GString discUri;
    GString optUri;
    GString expiryText;
    bool isTest { false };
    std::array<GString, ContactFieldCount> contactFields;
    GList<GSmartPointer<DisputeEntry>> disputes;
    GList<GSmartPointer<SummaryStatement>> statements;
    GString accessText;
    GList<GString> mismatches;
};
