#pragma once
// Saving a document: the safe write of savefile/SafeSave.h, compressed or not.

#include "savefile/SafeSave.h"

#include <cstdint>
#include <filesystem>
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

// The bytes that saveDocument writes, composed in memory, for a face that hands them on
// itself (the browser page). Throws std::bad_alloc when memory runs out, FileError as the
// writer does.
[[nodiscard]] std::vector<std::uint8_t> composeSaveFile(const CMarrowDoc& doc,
                                                        Compression compression = Compression::AsOpened);

} // namespace marrow
