#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/XmlNode.h"
#include "record/P3PMatchRecord.h"

// Reads the texts the policy summary shows from a prepared POLICY element into
// a record: contact data, the access sentence, disputes, expiry, the test
// mark, and each statement's name, consequence, data, purposes and
// recipients, all turned into English sentences here. Nothing is raised of
// its own; missing parts leave fields empty.

// False, changing nothing, when `policy` is empty or no POLICY.
bool readPolicySummary(const XmlNode::Pointer& policy, P3PMatchRecord& record);

void readAccess(const XmlNode& access, P3PMatchRecord& record);
void readEntity(const XmlNode& entity, P3PMatchRecord& record);
void readStatement(const XmlNode& statement, P3PMatchRecord& record);
void readPurposes(const XmlNode& purpose, SummaryStatement& statement);
void readRecipients(const XmlNode& recipient, SummaryStatement& statement);
void readDataGroup(const XmlNode& dataGroup, SummaryStatement& statement);
// Category key -> sentence; " (optional)" is appended when `optional` is "YES".
GStringMap readCategories(const XmlNode& categories, const GString& optional);
void readDisputes(const XmlNode& disputesGroup, P3PMatchRecord& record);
void readExpiry(const XmlNode& expiry, P3PMatchRecord& record);
