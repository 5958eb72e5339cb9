#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"
#include "browser/Globals.h"
#include "hosts/cli/CommandLine.h"
#include "hosts/cli/DataDirectory.h"
#include "hosts/cli/EvaluateCommand.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kUsageError = 2;

const char kUsage[] = "usage: pellucin COMMAND [OPTIONS]\n"
                      "\n"
                      "Commands:\n"
                      "  evaluate POLICY [--prefs FILE | --level low|medium|high] [--json] [--summary FILE]\n"
                      "              evaluate a policy file (path or file URL; \"#name\" picks the policy)\n"
                      "              against a rule set; print the verdict, the reasons and the summary\n"
                      "  help        show this text\n"
                      "  version     show the version\n"
                      "\n"
                      "Common options:\n"
                      "  --data-dir DIR   the data directory (default ~/.local/share/corvane-pellucin)\n"
                      "\n"
                      "Exit status: 0 when the command did its work, 2 for a usage error, 1 otherwise.\n";

const std::set<std::string> kValueOptions = { "data-dir", "prefs", "level", "summary" };

// Points the system at its data directory and loads the XML parser, from
// that directory when it holds a copy.
void startUp(const CommandLine& line)
{
    Globals::setModuleDirectory(prepareDataDirectory(line.option("data-dir")));
    if (!XmlNode::loadParser(Globals::dataFilePath("libexpat.so.1").data()) && !XmlNode::loadParser("libexpat.so.1"))
        GTHROW("cannot load the XML parser libexpat.so.1");
}

int run(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "help";
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "version" || command == "--version") {
        std::puts("pellucin 0.1");
        return 0;
    }
    CommandLine line(argc, argv, 2, kValueOptions);
    if (command == "evaluate") {
        startUp(line);
        return runEvaluateCommand(line);
    }
    throw UsageError { "unknown command '" + command + "'" };
}

}

// The outermost boundary: a failure becomes one line on stderr and status 1,
// a usage error status 2.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "pellucin: %s\n%s", error.message.c_str(), kUsage);
        return kUsageError;
    } catch (const GException& exception) {
        // Messages may quote documents from the web: no control bytes.
        std::string message = exception.cause();
        for (char& c : message) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = ' ';
        }
        std::fprintf(stderr, "pellucin: %s\n", message.c_str());
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "pellucin: %s\n", exception.what());
    }
    return 1;
}
