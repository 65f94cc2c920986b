#pragma once
// Saving a document: the safe write of savefile/SafeSave.h, compressed or not.

#include "savefile/SafeSave.h"

#include <filesystem>

namespace marrow {

class CMarrowDoc;

enum class Compression { AsOpened, Compressed, Uncompressed };

// Writes the document to target safely, compressed or not.
void saveDocument(const CMarrowDoc& doc, const std::filesystem::path& target,
                  Compression compression = Compression::AsOpened);

} // namespace marrow
