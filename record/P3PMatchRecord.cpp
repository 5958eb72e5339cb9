#include "record/P3PMatchRecord.h"

const char* P3PMatchRecord::contactKey(ContactField field)
{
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
