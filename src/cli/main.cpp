// marrow-cli: inspect and script the game's save files with the editor's own core.

#include "Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <new>

namespace {

const char* const kUsage =
    "Usage: marrow-cli <command> [options]\n"
    "\n"
    "Commands:\n"
    "  info FILE                 print what Marrow reads from a save as JSON\n"
    "  edit IN -o OUT [edits]    apply edits to a save and write it safely\n"
    "  map SAVE -o OUT.png       draw the map of a later-generation save as a PNG picture\n"
    "\n"
    "Run 'marrow-cli <command> --help' for the options of a command.\n";

} // namespace

int main(int argc, char* argv[])
{
    // A file-size limit must fail the write (and leave the target intact), not kill us.
    std::signal(SIGXFSZ, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("marrow-cli");
    QCoreApplication::setApplicationVersion("2.0.0");

    QStringList arguments = QCoreApplication::arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() < 2) {
        err << kUsage;
        return marrow::cli::kExitUsage;
    }
    const QString command = arguments.at(1);
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage;
        return marrow::cli::kExitOk;
    }
    if (command == "--version" || command == "-v") {
        out << "marrow-cli 2.0.0\n";
        return marrow::cli::kExitOk;
    }
    arguments.removeAt(1);  // leaves the program name and the command's own arguments
    if (command != "info" && command != "edit" && command != "map") {
        err << "marrow-cli: unknown command '" << command << "'\n\n" << kUsage;
        return marrow::cli::kExitUsage;
    }
    try {
        if (command == "map")
            return marrow::cli::runMap(arguments);
        return command == "info" ? marrow::cli::runInfo(arguments) : marrow::cli::runEdit(arguments);
    } catch (const std::bad_alloc&) {
        // What was allocated is released by now; the line below needs little.
        std::fputs("marrow-cli: out of memory\n", stderr);
        return marrow::cli::kExitFileError;
    }
}
