#pragma once

#include "hosts/common/CommandLine.h"

// pellucin evaluate POLICY [--prefs FILE | --level low|medium|high] [--json]
// [--summary FILE]: evaluates a policy file (a path or file URL, "#name"
// naming the policy) against a rule set and prints the verdict, the reasons
// and the summary texts. Returns the exit status; raises GException for a
// policy that cannot be evaluated and UsageError for wrong words.
int runEvaluateCommand(const CommandLine& line);

#include "VezizEvuvo/XmlNode.h"

#include <string>

// An APPEL rule set file the user named ("-": standard input): its text in
// `text` and its parsed tree. Raises GException naming the file when it
// cannot be read, is not well formed or is no APPEL rule set.
XmlNode::Pointer readRuleSetFile(const std::string& name, std::string& text);
