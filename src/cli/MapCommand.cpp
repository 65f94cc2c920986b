#include "CliSupport.h"
#include "Commands.h"
#include "PngFile.h"

#include "map/MapImage.h"
#include "map/WorldMap.h"
#include "savefile/SafeSave.h"

#include <QCommandLineParser>

namespace marrow::cli {

int runMap(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Draw the map of a save of the later generation as a PNG picture.");
    parser.addHelpOption();
    parser.addPositionalArgument("SAVE", "the save file (.sav)");
    parser.addOptions({
        {{"o", "output"}, "write the picture to OUT", "OUT"},
        {"scale", QString("N pixels per half square, 1-%1 (default %2): the picture is about N(width+1) by N(height+1) pixels")
                      .arg(map::kMaximumScale).arg(map::kDefaultScale), "N"},
    });
    if (const auto done = parseArguments(parser, arguments, "map"))
        return *done;
    const QStringList inputs = parser.positionalArguments();
    if (inputs.size() != 1 || !parser.isSet("output")) {
        err() << "marrow-cli map: expected SAVE and -o OUT" << Qt::endl;
        return kExitUsage;
    }
    int scale = map::kDefaultScale;
    if (parser.isSet("scale")) {
        bool ok = false;
        scale = parser.value("scale").toInt(&ok);
        if (!ok || scale < 1 || scale > map::kMaximumScale) {
            err() << "marrow-cli map: --scale takes a whole number from 1 to " << map::kMaximumScale << Qt::endl;
            return kExitUsage;
        }
    }

    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, inputs.first(), sink))
        return kExitFileError;
    const map::MapReading reading = map::readWorldMap(doc);
    if (!reading.map) {
        err() << "marrow-cli map: no map: " << QString::fromStdString(reading.why) << Qt::endl;
        return kExitFileError;
    }
    const auto picture = map::renderMap(*reading.map, scale);
    if (!picture) {
        const map::PictureSize size = map::pictureSize(*reading.map, scale);
        err() << "marrow-cli map: a picture of " << size.width << " by " << size.height
              << " pixels is too large; choose a smaller --scale" << Qt::endl;
        return kExitUsage;
    }
    std::string why;
    const std::vector<std::uint8_t> png = encodePng(picture->rgba, static_cast<std::uint32_t>(picture->width),
                                                    static_cast<std::uint32_t>(picture->height), why);
    if (png.empty()) {
        err() << "marrow-cli map: the picture could not be encoded: " << QString::fromStdString(why) << Qt::endl;
        return kExitFileError;
    }
    try {
        writeFileSafely(parser.value("output").toStdString(), [&png](Output& out) { out.write(png); });
    } catch (const FileError& error) {
        err() << "marrow-cli: " << QString::fromStdString(error.what()) << Qt::endl;
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace marrow::cli
