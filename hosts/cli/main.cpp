#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"
#include "browser/Globals.h"
#include "hosts/cli/CommandLine.h"
#include "hosts/cli/DataDirectory.h"
#include "hosts/cli/EvaluateCommand.h"
#include "hosts/cli/PrefsCommand.h"
#include "hosts/cli/Printable.h"
#include "hosts/cli/UserDataCommands.h"
#include "platform/linux/SettingsFile.h"
#include "settings/Settings.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kUsageError = 2;

const char kUsage[] = "usage: pellucin COMMAND [OPTIONS]\n"
                      "\n"
                      "Commands:\n"
                      "  evaluate POLICY [--prefs FILE | --level low|medium|high] [--json] [--summary FILE]\n"
                      "              evaluate a policy file (path or file URL; \"#name\" picks the policy)\n"
                      "              against the active rule set or the given one; print the verdict,\n"
                      "              the reasons and the summary\n"
                      "  prefs       show the privacy level and the twelve custom choices\n"
                      "  prefs level low|medium|high|custom|imported\n"
                      "  prefs tick BOX... | prefs untick BOX...\n"
                      "              tick or clear custom check boxes (the level becomes custom); BOX is\n"
                      "              316-327 or health-use, health-share, financial-use, financial-share,\n"
                      "              contact-other, contact-phone, contact-no-removal, identified-profile,\n"
                      "              identified-share, no-access, anonymous-profile, anonymous-share\n"
                      "  prefs import FILE | prefs export FILE\n"
                      "              import an APPEL rule set as the imported level, or export the\n"
                      "              current preferences\n"
                      "  settings [NAME VALUE]...\n"
                      "              show or change the other settings: all-sounds, unknown-sound,\n"
                      "              unmatched-sound, matched-sound, cached-sound, animation, block-popups\n"
                      "              (on|off); hotkey ctrl|ctrl+alt|ctrl+shift|ctrl+alt+shift f9|f10|f11|f12\n"
                      "  sites [list | add URL | remove URL... | warn-forms on|off]\n"
                      "              the sites never warned about before a form is sent\n"
                      "  cookies [mode match|always|never|custom | custom ACCEPT CROSS-SITE |\n"
                      "          site URL default|always|session|never | remove SITE... | history]\n"
                      "              the cookie settings (ACCEPT and CROSS-SITE: match, allow or deny),\n"
                      "              per-site overrides and the cookie history\n"
                      "  help        show this text\n"
                      "  version     show the version\n"
                      "\n"
                      "Common options:\n"
                      "  --data-dir DIR   the data directory (default ~/.local/share/corvane-pellucin)\n"
                      "Settings are kept in $XDG_CONFIG_HOME/corvane-pellucin/settings (~/.config/...).\n"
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
    static SettingsFile settingsFile(SettingsFile::defaultPath());
    Settings::setPlatform(&settingsFile, nullptr);
    Settings::the().loadAllSettings();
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
    static const std::set<std::string> kCommands = { "evaluate", "prefs", "settings", "sites", "cookies" };
    if (!kCommands.count(command))
        throw UsageError { "unknown command '" + command + "'" };
    startUp(line);
    if (command == "evaluate")
        return runEvaluateCommand(line);
    if (command == "prefs")
        return runPrefsCommand(line);
    if (command == "settings")
        return runSettingsCommand(line);
    if (command == "sites")
        return runSitesCommand(line);
    return runCookiesCommand(line);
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
        // Messages may quote documents from the web.
        std::fprintf(stderr, "pellucin: %s\n", printable(exception.cause(), false).c_str());
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "pellucin: %s\n", exception.what());
    }
    return 1;
}
