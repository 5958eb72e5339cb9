#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kUsageError = 2;

const char kUsage[] = "usage: pellucin COMMAND [OPTIONS]\n"
                      "\n"
                      "Commands:\n"
                      "  help        show this text\n"
                      "  version     show the version\n";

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
    std::fprintf(stderr, "pellucin: unknown command '%s'\n%s", command.c_str(), kUsage);
    return kUsageError;
}

}

// The outermost boundary: any failure becomes one line on stderr and status 1.
int main(int argc, char** argv)
{
    try {
        XmlNode::loadParser("libexpat.so.1");
        return run(argc, argv);
    } catch (const GException& exception) {
        std::fprintf(stderr, "pellucin: %s\n", exception.cause());
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "pellucin: %s\n", exception.what());
    }
    return 1;
}
