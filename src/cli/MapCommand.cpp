/*
 * Draws the map of a save into a PNG file. runMap checks the arguments, loads the document, reads
 * the world map from it, renders that to RGBA pixels, encodes them in memory and writes the
 * result. Each stage can end the run with its own exit code. The output path is used only in the
 * last stage, so a failure before that leaves an existing file as it was.
 */
#include "CliSupport.h"
#include "Commands.h"
#include "PngFile.h"

#include "map/MapImage.h"
#include "map/WorldMap.h"
#include "savefile/SafeSave.h"


namespace marrow::cli {

int runMap(const std::vector<std::string>& arguments)
{
    CommandLine parser("Draw the map of a save of the later generation as a PNG picture.");
    parser.addHelpOption();
    parser.addPositionalArgument("SAVE", "the save file (.sav)");
    parser.addOption({{"o", "output"}, "write the picture to OUT", "OUT"});
    parser.addOption({{"scale"},
                      "N pixels per half square, 1-" + std::to_string(map::kMaximumScale) + " (default "
                          + std::to_string(map::kDefaultScale)
                          + "): the picture is about N(width+1) by N(height+1) pixels",
                      "N"});
    addRulesOption(parser);
    if (const auto done = parseArguments(parser, arguments, "map"))
        return *done;
    const std::vector<std::string>& inputs = parser.positionalArguments();
    if (inputs.size() != 1 || !parser.isSet("output")) {
        printError("marrow-cli map: expected SAVE and -o OUT");
        return kExitUsage;
    }
    int scale = map::kDefaultScale;
    if (parser.isSet("scale")) {
        const std::optional<std::int64_t> value = parseInteger(parser.value("scale"));
        // The range is tested on the 64-bit value, before the cast to int below: 4294967297 is
        // refused here, where a cast made first could turn it into 1.
        if (!value || *value < 1 || *value > map::kMaximumScale) {
            printError("marrow-cli map: --scale takes a whole number from 1 to " + std::to_string(map::kMaximumScale));
            return kExitUsage;
        }
        scale = static_cast<int>(*value);
    }

    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, inputs.front(), sink, &parser))
        return kExitFileError;
    const map::MapReading reading = map::readWorldMap(doc);
    if (!reading.map) {
        printError("marrow-cli map: no map: " + reading.why);
        return kExitFileError;
    }
    const auto picture = map::renderMap(*reading.map, scale);
    // No picture means it would be too large. The size is worked out again for the message, and
    // the exit code is the one for usage, since a smaller --scale can cure it.
    if (!picture) {
        const map::PictureSize size = map::pictureSize(*reading.map, scale);
        printError("marrow-cli map: a picture of " + std::to_string(size.width) + " by " + std::to_string(size.height)
                   + " pixels is too large; choose a smaller --scale");
        return kExitUsage;
    }
    std::string why;
    const std::vector<std::uint8_t> png = encodePng(picture->rgba, static_cast<std::uint32_t>(picture->width),
                                                    static_cast<std::uint32_t>(picture->height), why);
    // An empty vector is how encodePng signals failure, with the reason in why.
    if (png.empty()) {
        printError("marrow-cli map: the picture could not be encoded: " + why);
        return kExitFileError;
    }
    try {
        // Only FileError is handled here; std::bad_alloc passes through to main, which reports it.
        writeFileSafely(parser.value("output"), [&png](Output& out) { out.write(png); });
    } catch (const FileError& error) {
        printError(std::string("marrow-cli: ") + error.what());
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace marrow::cli
