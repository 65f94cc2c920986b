#pragma once
// Pieces shared by the subcommands: output, a sink that prints load errors to stderr as
// they come and keeps them, and the loading of a document with the editor's own steps.

#include "CommandLine.h"
#include "Commands.h"
#include "document/CMarrowDoc.h"
#include "savefile/FileError.h"
#include "rules/NameEncoding.h"
#include "savefile/ImageFile.h"
#include "savefile/MessageSink.h"

#include <filesystem>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrow::cli {

// The code pages --encoding takes, as a list for help texts and refusals.
inline std::string nameEncodingLabels()
{
    std::string labels;
    for (const NameEncoding encoding : kNameEncodings)
        labels += (labels.empty() ? "" : ", ") + std::string(webLabel(encoding));
    return labels;
}

inline void printOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// One line on stderr.
inline void printError(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

class PrintingSink final : public MessageSink {
public:
    void report(std::string_view message) override
    {
        messages.emplace_back(message);
        printError(message);
    }
    std::vector<std::string> messages;
};

// --rules FILE, for every command that reads a save's names.
inline void addRulesOption(CommandLine& parser)
{
    parser.addOption({{"rules"},
                      "name the civilisations from the rules file FILE (either generation, compressed or not) "
                      "when the save's own rules hold no names; refused unless its tables agree with the save's",
                      "FILE"});
}

// Loads path into doc, with the rules file --rules names when parser has one. false: the
// reason was printed to stderr. A rules file the user named that does not fit the save
// fails the load as a refused save does: names from other rules would mislead.
inline bool loadDocument(CMarrowDoc& doc, const std::string& path, PrintingSink& sink,
                         const CommandLine* parser = nullptr)
{
    try {
        if (parser != nullptr && parser->isSet("rules")) {
            const std::filesystem::path rulesPath = parser->value("rules");
            const FileImage rules = readFileImage(rulesPath);
            const CMarrowDoc::RulesAnswer given = doc.GiveRulesFile(rulesPath.filename().string(), rules.view());
            if (!given.taken) {
                printError("marrow-cli: " + given.refusal);
                return false;
            }
        }
        if (!doc.OpenFile(path, sink))
            return false;
    } catch (const FileError& error) {
        printError(std::string("marrow-cli: ") + error.what());
        return false;
    }
    if (const std::string refusal = doc.GivenRulesRefusal(); !refusal.empty()) {
        printError("marrow-cli: " + refusal);
        return false;
    }
    return true;
}

// Parses a subcommand's arguments and answers --help. An exit code when the command is
// done (help printed, or a usage error reported); nullopt when it should go on.
[[nodiscard]] inline std::optional<int> parseArguments(CommandLine& parser, const std::vector<std::string>& arguments,
                                                       const char* command)
{
    if (!parser.parse(arguments)) {
        printError(std::string("marrow-cli ") + command + ": " + parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet("help")) {
        printOut(parser.helpText());
        return kExitOk;
    }
    return std::nullopt;
}

// --encoding NAME: the code page names are decoded in, where the guess is wrong.
inline void addEncodingOption(CommandLine& parser)
{
    parser.addOption({{"encoding"},
                      "Decode the names in the code page NAME instead of the guessed one: " + nameEncodingLabels()
                          + ". Only what is shown changes.",
                      "NAME"});
}

// The code page --encoding names: nullopt (reported) for a name Marrow does not know;
// an empty choice when the option is not given.
[[nodiscard]] inline std::optional<std::optional<NameEncoding>> chosenEncoding(const CommandLine& parser, const char* command)
{
    if (!parser.isSet("encoding"))
        return std::optional<NameEncoding>();
    const auto encoding = nameEncodingFromWebLabel(parser.value("encoding"));
    if (!encoding) {
        printError(std::string("marrow-cli ") + command + ": unknown encoding \"" + parser.value("encoding") + "\" (one of "
                   + nameEncodingLabels() + ")");
        return std::nullopt;
    }
    return encoding;
}

} // namespace marrow::cli
