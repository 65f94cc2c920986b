#include "CBIC_.h"

#include "savefile/FileError.h"
#include "savefile/ImageFile.h"
#include "savefile/MessageSink.h"
#include "savefile/Output.h"

#include <limits>
#include <new>

namespace marrow {

namespace {

constexpr std::size_t kFrameSize = 12;
constexpr const char* kDefaultRulesFileName = "civ3mod.bic";

} // namespace

std::int32_t CBIC_::Load(Image image, std::size_t at, MessageSink& sink, const InstallFolderFinder& finder,
                         const std::vector<std::uint8_t>* givenRules)
{
    Clear();
    ByteReader r{image, at};
    const std::uint32_t tag = r.u32();
    const std::uint32_t sectionWord = r.u32();
    const std::uint32_t length = r.u32();
    // A wrong tag, or a frame or body that runs past the image, loads nothing.
    if (!r.ok() || tag != Tag || length > std::uint32_t(std::numeric_limits<std::int32_t>::max()) - kFrameSize
        || !r.fits(length)) {
        sink.report("BIC_ load error");
        return 1;
    }
    SectionWord = sectionWord;
    Length = length;
    r.bytes(Data, length);
    const auto consumed = static_cast<std::int32_t>(length + kFrameSize);

    // The embedded block is parsed first; its header size decides whether it stands.
    (void)Rules.Parse(Data, sink);
    EmbeddedHeaderSize = Rules.GetHeaderSize();
    if (HasEmbeddedRules()) {
        Source = RulesSource::Embedded;
        return consumed;
    }

    // A header-only block: the rules file the user gave, else the game's default rules
    // file, stands in for the tables.
    if (givenRules != nullptr) {
        Rules.Clear();
        if (Rules.Parse(*givenRules, sink) != 0)
            Source = RulesSource::Given;
        return consumed;
    }
    if (!FindDefaultRulesPath(finder)) {
        // The default lookup says where it looked; a finder given by the caller speaks for itself.
        const std::string message = "Error initializing external .BIC";
        sink.report(finder ? message : message + "\n" + describeGameInstallLookup());
        return consumed;
    }
    FileImage file;
    try {
        file = readFileImage(DefaultRulesPath);
    } catch (const FileError&) {
        sink.report("Error opening external .BIC");
        return consumed;
    } catch (const std::bad_alloc&) {
        sink.report("Error opening external .BIC");
        return consumed;
    }
    Rules.Clear();
    if (Rules.Parse(file.view(), sink) != 0)
        Source = RulesSource::Default;
    return consumed;
}

void CBIC_::Save(Output& out) const
{
    out.writeU32(Tag);
    out.writeU32(SectionWord);
    out.writeU32(Length);
    out.write(Data);
}

void CBIC_::Clear()
{
    Data.clear();
    SectionWord = 0;
    Length = 0;
    EmbeddedHeaderSize = 0;
    Rules.Clear();
    DefaultRulesPath.clear();
    Source = RulesSource::None;
}

bool CBIC_::HasEmbeddedRules() const
{
    return std::int64_t(EmbeddedHeaderSize) != std::int64_t(Length);
}

bool CBIC_::FindDefaultRulesPath(const InstallFolderFinder& finder)
{
    DefaultRulesPath.clear();
    const auto folder = finder ? finder() : findGameInstallFolder();
    if (!folder)
        return false;
    const auto file = findEntryIgnoringCase(*folder, kDefaultRulesFileName);
    DefaultRulesPath = (file ? *file : *folder / kDefaultRulesFileName).string();
    return true;
}

} // namespace marrow
