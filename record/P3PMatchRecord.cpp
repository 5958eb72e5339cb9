/*
 * Turns match values into the words and phrases that output uses, through one table, and turns
 * contact fields into summary keys through an array indexed by the enum.
 */
#include "record/P3PMatchRecord.h"

#include <iterator>

namespace {

struct MatchWords {
    int32_t match;
    const char* word;
    const char* phrase;
};

const MatchWords& wordsOf(int32_t match)
{
    static const MatchWords kWords[] = {
        { P3PMatchRecord::Matched, "matched", "matched" },
        { P3PMatchRecord::UnMatched, "unmatched", "not matched" },
        { P3PMatchRecord::Unknown, "unknown", "unknown" },
    };
    for (const MatchWords& words : kWords) {
        if (words.match == match)
            return words;
    }
    // Any value not in the table falls back to the last entry. For example, 7 gives "unknown" for
    // both word and phrase.
    return kWords[std::size(kWords) - 1];
}

}

const char* P3PMatchRecord::matchWord(int32_t match)
{
    return wordsOf(match).word;
}

const char* P3PMatchRecord::matchPhrase(int32_t match)
{
    return wordsOf(match).phrase;
}

const char* P3PMatchRecord::contactKey(ContactField field)
{
    // The entries must stay in the order of the ContactField enum. The array is indexed directly,
    // so field must be below ContactFieldCount.
    static const char* const kKeys[ContactFieldCount] = {
        "BusinessName",
        "BusinessPostalName",
        "BusinessPostalStreet",
        "BusinessPostalCity",
        "BusinessPostalStateprov",
        "BusinessPostalCode",
        "BusinessPostalCountry",
        "BusinessTelephoneIntCode",
        "BusinessTelephoneLocCode",
        "BusinessTelephoneNumber",
        "BusinessTelephoneExt",
        "BusinessTelephoneComment",
        "BusinessFaxIntCode",
        "BusinessFaxLocCode",
        "BusinessFaxNumber",
        "BusinessFaxExt",
        "BusinessFaxComment",
        "BusinessOnlineEmail",
        "BusinessOnlineURI",
    };
    return kKeys[field];
}
