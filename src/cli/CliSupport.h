#pragma once
// Pieces shared by the subcommands: a sink that prints load errors to stderr as they
// come and keeps them, and the loading of a document with the editor's own steps.

#include "Commands.h"
#include "document/CMarrowDoc.h"
#include "savefile/FileError.h"
#include "savefile/MessageSink.h"

#include <QCommandLineParser>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace marrow::cli {

inline QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

class PrintingSink final : public MessageSink {
public:
    void report(std::string_view message) override
    {
        messages.emplace_back(message);
        err() << QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())) << Qt::endl;
    }
    std::vector<std::string> messages;
};

// Loads path into doc. false: the reason was printed to stderr.
inline bool loadDocument(CMarrowDoc& doc, const QString& path, PrintingSink& sink)
{
    try {
        return doc.OpenFile(path.toStdString(), sink);
    } catch (const FileError& error) {
        err() << "marrow-cli: " << QString::fromStdString(error.what()) << Qt::endl;
        return false;
    }
}

// Parses a subcommand's arguments and answers --help. An exit code when the command is
// done (help printed, or a usage error reported); nullopt when it should go on.
[[nodiscard]] inline std::optional<int> parseArguments(QCommandLineParser& parser, const QStringList& arguments,
                                                       const char* command)
{
    if (!parser.parse(arguments)) {
        err() << "marrow-cli " << command << ": " << parser.errorText() << Qt::endl;
        return kExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << parser.helpText();
        return kExitOk;
    }
    return std::nullopt;
}

} // namespace marrow::cli
