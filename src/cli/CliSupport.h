#pragma once
// Pieces shared by the subcommands: output, a sink that prints load errors to stderr as
// they come and keeps them, and the loading of a document with the editor's own steps.

#include "CommandLine.h"
#include "Commands.h"
#include "document/CMarrowDoc.h"
#include "savefile/FileError.h"
#include "rules/NameEncoding.h"
#include "savefile/MessageSink.h"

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

// Loads path into doc. false: the reason was printed to stderr.
inline bool loadDocument(CMarrowDoc& doc, const std::string& path, PrintingSink& sink)
{
    try {
        return doc.OpenFile(path, sink);
    } catch (const FileError& error) {
        printError(std::string("marrow-cli: ") + error.what());
        return false;
    }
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
