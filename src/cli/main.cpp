// marrow-cli: inspect and script the game's save files with the editor's own core.

#include "Commands.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: marrow-cli <command> [options]\n"
    "\n"
    "Commands:\n"
    "  info FILE                 print what Marrow reads from a save as JSON\n"
    "  edit IN -o OUT [edits]    apply edits to a save and write it safely\n"
    "  map SAVE -o OUT.png       draw the map of a later-generation save as a PNG picture\n"
    "  list WHAT SAVE            list the civs, cities, units or techs of a save (JSON or CSV)\n"
    "  check SAVE                check that every copy of the game's facts in a save agrees\n"
    "\n"
    "Run 'marrow-cli <command> --help' for the options of a command.\n";

} // namespace

int main(int argc, char* argv[])
{
    // A file-size limit must fail the write (and leave the target intact), not kill us.
    std::signal(SIGXFSZ, SIG_IGN);

    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return marrow::cli::kExitUsage;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return marrow::cli::kExitOk;
    }
    if (command == "--version" || command == "-v") {
        std::fputs("marrow-cli 2.0.0\n", stdout);
        return marrow::cli::kExitOk;
    }
    if (command != "info" && command != "edit" && command != "map" && command != "list" && command != "check") {
        std::fputs(("marrow-cli: unknown command '" + command + "'\n\n").c_str(), stderr);
        std::fputs(kUsage, stderr);
        return marrow::cli::kExitUsage;
    }
    try {
        // The program as called, then the command's own arguments.
        std::vector<std::string> arguments{argv[0]};
        arguments.insert(arguments.end(), argv + 2, argv + argc);
        if (command == "map")
            return marrow::cli::runMap(arguments);
        if (command == "list")
            return marrow::cli::runList(arguments);
        if (command == "check")
            return marrow::cli::runCheck(arguments);
        return command == "info" ? marrow::cli::runInfo(arguments) : marrow::cli::runEdit(arguments);
    } catch (const std::bad_alloc&) {
        // What was allocated is released by now; the line below needs little.
        std::fputs("marrow-cli: out of memory\n", stderr);
        return marrow::cli::kExitFileError;
    }
}
