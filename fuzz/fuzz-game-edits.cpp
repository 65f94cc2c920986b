// Sequences of edits to the game of the real saves of the later generation: the input is
// an edit program (which save, then per edit a kind, a civilisation and two numbers).
// After every edit each copy of every fact agrees; undoing them all gives back the bytes
// as read; the edited save written out keeps its length and (every fourth sequence) walks
// to its end.
//
// The saves are read once from MARROW_REALDATA_DIR (scripts/fuzz sets it); without them
// the target has nothing to edit and says so.

#include "FuzzSupport.h"
#include "document/CMarrowDoc.h"
#include "later/copies/GameCopies.h"
#include "savefile/Output.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

using marrow::CMarrowDoc;
namespace later = marrow::later;

struct OpenSave {
    std::unique_ptr<CMarrowDoc> doc;
    std::vector<std::uint8_t> original;
    std::vector<std::int32_t> slots;  // the civilisations that may be edited
};

std::vector<OpenSave>& saves()
{
    static std::vector<OpenSave> opened;
    return opened;
}

// Reads the input a byte or a word at a time; zeros once it runs out.
class Program {
public:
    Program(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool done() const noexcept { return at_ >= size_; }
    std::uint8_t byte() noexcept { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() noexcept { return static_cast<std::uint16_t>(byte() | byte() << 8); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

later::EditPlan planFor(const later::LaterSave& save, const OpenSave& open, Program& program)
{
    const std::uint8_t kind = program.byte();
    const std::int32_t slot = open.slots[program.byte() % open.slots.size()];
    const std::uint16_t a = program.word();
    const std::uint16_t b = program.word();
    const auto techs = static_cast<std::int32_t>(save.rules()->techCount);
    switch (kind % 9) {
    case 0: return later::TechnologyCopies(save).grant(slot, {a % (techs + 2) - 1});
    case 1: return later::TechnologyCopies(save).revoke(slot, {a % (techs + 2) - 1});
    case 2: return later::TechnologyCopies(save).grant(slot, later::TechnologyCopies(save).ofEra(a % 5));
    case 3:
        if (save.cityCount() == 0)
            return {};
        return later::BuildingCopies(save).set(save.city(a % save.cityCount()).id(), b % (save.rules()->bldgCount + 2) - 1, (kind & 0x80) != 0);
    case 4:
    case 5:
    case 6:
    case 7: {
        if (save.unitCount() == 0)
            return {};
        const std::int32_t id = save.unit(a % save.unitCount()).id();
        const later::UnitCopies units(save);
        switch (kind % 9) {
        case 4: return units.setExperience(id, b % 6 - 1);
        case 5: return units.setDamage(id, b % 7 - 1);
        case 6: return units.setType(id, b % (save.rules()->prtoCount + 2) - 1);
        default: return units.setOwner(id, slot);
        }
    }
    default: return later::MapCopies(save).reveal(slot);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = std::getenv("MARROW_REALDATA_DIR");
    if (folder != nullptr) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".sav")
                continue;
            OpenSave open{std::make_unique<CMarrowDoc>(), {}, {}};
            open.doc->SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
            marrow::fuzz::DiscardingSink sink;
            if (!open.doc->OpenFile(entry.path(), sink) || open.doc->Later() == nullptr || open.doc->IsReadOnly())
                continue;
            const later::LaterSave& save = *open.doc->Later();
            open.original.assign(save.image().begin(), save.image().end());
            for (std::int32_t slot = 1; slot < 32; ++slot)
                if (later::civilisationRefusal(save, slot).empty())
                    open.slots.push_back(slot);
            if (!open.slots.empty() && later::checkGame(save).empty())
                saves().push_back(std::move(open));
        }
    }
    if (saves().empty()) {
        std::fprintf(stderr, "fuzz-game-edits: no real later saves to edit (MARROW_REALDATA_DIR=%s)\n", folder ? folder : "unset");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using marrow::fuzz::fail;
    if (size == 0)
        return 0;
    Program program(data, size);
    OpenSave& open = saves()[program.byte() % saves().size()];
    CMarrowDoc& doc = *open.doc;
    const later::LaterSave& save = *doc.Later();
    int applied = 0;
    for (int edits = 0; edits < 16 && !program.done(); ++edits) {
        const later::EditPlan plan = planFor(save, open, program);
        if (plan.refused() || plan.stores.empty())
            continue;
        if (!doc.EditGame(plan.stores))
            fail("a planned edit changed no byte");
        ++applied;
        if (!later::checkGame(save).empty())
            fail("an edit left copies disagreeing");
    }
    // Walking a whole save again under the sanitizers costs more than the edits; every
    // fourth edited sequence does it, which keeps the rate this target needs.
    static unsigned sequences = 0;
    if (applied != 0 && sequences++ % 4 == 0) {
        marrow::MemoryOutput out;
        doc.WriteSaveFile(out);
        if (out.bytes.size() != open.original.size())
            fail("an edit changed the file's length");
        CMarrowDoc reread;
        reread.SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
        marrow::fuzz::DiscardingSink sink;
        if (!reread.ReadSaveFile(out.bytes, sink) || reread.Later() == nullptr || !reread.Later()->layout().complete)
            fail("the edited save no longer walks to its end");
    }
    while (doc.CanUndo())
        (void)doc.Undo();
    if (!std::equal(save.image().begin(), save.image().end(), open.original.begin(), open.original.end()))
        fail("undoing every edit did not give back the bytes as read");
    return 0;
}
