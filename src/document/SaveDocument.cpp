#include "SaveDocument.h"

#include "CMarrowDoc.h"
#include "savefile/DclCodec.h"
#include "savefile/FileError.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <vector>

namespace marrow {

void saveDocument(const CMarrowDoc& doc, const std::filesystem::path& target, Compression compression)
{
    // Callers refuse first with the reason; this keeps a read-only save from ever being written.
    if (doc.IsReadOnly())
        throw std::logic_error(doc.ReadOnlyReason());
    const bool compress = compression == Compression::Compressed
        || (compression == Compression::AsOpened && doc.WasCompressed());
    if (!compress) {
        writeFileSafely(target, [&](Output& out) { doc.WriteSaveFile(out); });
        return;
    }
    // The coder needs the whole save, so it is composed in memory first; the target is
    // touched only once the compressed bytes exist.
    std::vector<std::uint8_t> stream;
    try {
        MemoryOutput plain;
        doc.WriteSaveFile(plain);
        // A file opened compressed keeps its dictionary size; the game's own is 4096.
        stream = implodeDcl(plain.bytes, doc.WasCompressed() ? doc.CompressedDictionary() : DclDictionary::Size4096);
    } catch (const std::bad_alloc&) {
        throw FileError(FileFailure::OutOfMemory, ENOMEM, target);
    }
    writeFileSafely(target, [&](Output& out) { out.write(stream); });
}

} // namespace marrow
