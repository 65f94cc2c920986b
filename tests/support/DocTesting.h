#pragma once
// Loading and writing whole documents in tests, without touching the game's installation.

#include "SaveBuilder.h"
#include "document/CMarrowDoc.h"
#include "savefile/MessageSink.h"
#include "savefile/Output.h"

#include <memory>

namespace marrow::test {

// A document whose lookup of the game's folder finds nothing.
[[nodiscard]] std::unique_ptr<CMarrowDoc> isolatedDocument();
// Reads bytes as a save; the result tells whether the header passed.
[[nodiscard]] std::unique_ptr<CMarrowDoc> loadSave(const ByteVector& bytes, CollectingSink& sink, bool* accepted = nullptr);
[[nodiscard]] ByteVector writeSave(const CMarrowDoc& doc);

// Sets bits 0-4 of the victory word as five changes of the document, one per condition.
inline void setVictoryFlags(CMarrowDoc& doc, std::uint32_t flags)
{
    for (std::uint32_t bit = 1; bit <= 16; bit <<= 1)
        (void)doc.EditVictoryCondition(bit, (flags & bit) != 0);
}

} // namespace marrow::test
