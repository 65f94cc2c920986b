#pragma once
// Opens synthetic saves as documents for the tests of the document operations.

#include "RecordTestSupport.h"
#include "document/CMarrowDoc.h"
#include "savefile/MessageSink.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace marrow::test {

// A document read from bytes; the rules are embedded, so no installation is looked for.
[[nodiscard]] inline std::unique_ptr<CMarrowDoc> openDocument(const ByteVector& bytes)
{
    auto doc = std::make_unique<CMarrowDoc>();
    doc->SetInstallFolderFinder([] { return std::optional<std::filesystem::path>{}; });
    CollectingSink sink;
    if (!doc->ReadSaveFile(bytes, sink) || !sink.messages.empty())
        throw std::runtime_error("fixture save did not load cleanly");
    return doc;
}

[[nodiscard]] inline ByteVector writtenSave(const CMarrowDoc& doc)
{
    MemoryOutput out;
    doc.WriteSaveFile(out);
    return out.bytes;
}

// The standard save with every player number moved by offset, owner fields following.
[[nodiscard]] inline SavePlan saveWithNumbersOffset(std::int32_t offset)
{
    SavePlan s = standardSave();
    for (auto& lead : s.leads)
        lead.playerNumber += offset;
    const auto n = [&](std::int32_t slot) { return slot + offset; };
    ByteVector opaqueTile = patternBody(36, 64);
    opaqueTile[1] = static_cast<std::uint8_t>(n(1));  // looks like an owner byte, is not one
    s.tiles = {tileOwnerSection(static_cast<std::uint8_t>(n(1))), tileOwnerSection(static_cast<std::uint8_t>(n(3))),
               tileMaskSection({0b1010, 0b0010, 0b1000, 0xFFFFFFFF}), plainSection("TILE", opaqueTile),
               tileOwnerSection(0xFF)};
    s.units = {unitSection(n(1)), unitSection(n(3)), unitSection(n(0))};
    s.cities[0].owner = static_cast<std::uint8_t>(n(1));
    s.cities[0].binfPlayers = {n(1), n(3), n(1)};
    s.cities[1].owner = static_cast<std::uint8_t>(n(3));
    s.cities[1].binfPlayers = {n(3)};
    s.cities[2].owner = static_cast<std::uint8_t>(n(2));
    s.clnys = {clnySection(n(3)), clnySection(n(1))};
    return s;
}

} // namespace marrow::test
