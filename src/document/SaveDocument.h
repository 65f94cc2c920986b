#pragma once
// Saving a document: the safe write of savefile/SafeSave.h, compressed or not.

#include "savefile/SafeSave.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace marrow {

class CMarrowDoc;

enum class Compression { AsOpened, Compressed, Uncompressed };

// Writes the document to target safely, compressed or not.
void saveDocument(const CMarrowDoc& doc, const std::filesystem::path& target,
                  Compression compression = Compression::AsOpened);

// How many bytes of the file as read a save in this compression leaves out: those after
// a compressed stream, which only a compressed save keeps.
[[nodiscard]] std::uint64_t bytesLostInWriting(const CMarrowDoc& doc, Compression compression);

// What a save in this compression leaves out of the file as read, in the player's words
// ("This file holds 7 bytes that Marrow does not understand."); empty when nothing.
[[nodiscard]] std::string describeLoss(const CMarrowDoc& doc, Compression compression = Compression::AsOpened);
// The question the editor and the page ask once before a save that leaves something out;
// empty when nothing is.
[[nodiscard]] std::string lossQuestion(const CMarrowDoc& doc);

// Why a later save whose game was edited may not be saved: the copies its edits left
// disagreeing, as a report; empty when none (always, unless an edit planned wrongly).
// saveDocument and composeSaveFile refuse such a save.
[[nodiscard]] std::string gameEditsRefusal(const CMarrowDoc& doc);

// The bytes that saveDocument writes, composed in memory, for a face that hands them on
// itself (the browser page). Throws std::bad_alloc when memory runs out, FileError as the
// writer does.
[[nodiscard]] std::vector<std::uint8_t> composeSaveFile(const CMarrowDoc& doc,
                                                        Compression compression = Compression::AsOpened);

} // namespace marrow
