#include "SaveDocument.h"

#include "CMarrowDoc.h"
#include "savefile/DclCodec.h"
#include "savefile/FileError.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <vector>

namespace marrow {

namespace {

bool compresses(const CMarrowDoc& doc, Compression compression)
{
    return compression == Compression::Compressed || (compression == Compression::AsOpened && doc.WasCompressed());
}

} // namespace

std::string gameEditsRefusal(const CMarrowDoc& doc)
{
    const std::vector<std::string> caused = doc.DisagreementsCausedByEdits();
    if (caused.empty())
        return {};
    std::string report = "Marrow will not save this: its changes to the game left copies that disagree, which is a fault in Marrow.";
    for (const std::string& line : caused)
        report += "\n" + line;
    return report;
}

std::vector<std::uint8_t> composeSaveFile(const CMarrowDoc& doc, Compression compression)
{
    if (doc.IsReadOnly())
        throw std::logic_error(doc.ReadOnlyReason());
    if (const std::string refusal = gameEditsRefusal(doc); !refusal.empty())
        throw std::logic_error(refusal);
    MemoryOutput plain;
    doc.WriteSaveFile(plain);
    if (!compresses(doc, compression))
        return std::move(plain.bytes);
    // A file opened compressed keeps its dictionary size; the game's own is 4096.
    std::vector<std::uint8_t> stream =
        implodeDcl(plain.bytes, doc.WasCompressed() ? doc.CompressedDictionary() : DclDictionary::Size4096);
    // What followed the stream in the file follows it again, as it was.
    stream.insert(stream.end(), doc.BytesAfterStream().begin(), doc.BytesAfterStream().end());
    return stream;
}

std::uint64_t bytesLostInWriting(const CMarrowDoc& doc, Compression compression)
{
    return compresses(doc, compression) ? 0 : doc.BytesAfterStream().size();
}

std::string describeLoss(const CMarrowDoc& doc, Compression compression)
{
    const LoadLoss& loss = doc.GetLoadLoss();
    const std::uint64_t bytes = loss.droppedBytes + bytesLostInWriting(doc, compression);
    if (bytes == 0 && loss.discardedRecords == 0)
        return {};
    std::string what = "This file holds " + std::to_string(bytes) + " bytes that Marrow does not understand";
    if (loss.discardedRecords != 0)
        what += " and " + std::to_string(loss.discardedRecords) + " damaged records";
    return what + ".";
}

std::string lossQuestion(const CMarrowDoc& doc)
{
    const std::string loss = describeLoss(doc);
    return loss.empty() ? std::string() : loss + " They will not be written. Save anyway?";
}

void saveDocument(const CMarrowDoc& doc, const std::filesystem::path& target, Compression compression)
{
    // Callers refuse first with the reason; this keeps a read-only save from ever being written.
    if (doc.IsReadOnly())
        throw std::logic_error(doc.ReadOnlyReason());
    if (const std::string refusal = gameEditsRefusal(doc); !refusal.empty())
        throw std::logic_error(refusal);
    if (!compresses(doc, compression)) {
        writeFileSafely(target, [&](Output& out) { doc.WriteSaveFile(out); });
        return;
    }
    // The coder needs the whole save, so it is composed in memory first; the target is
    // touched only once the compressed bytes exist.
    std::vector<std::uint8_t> stream;
    try {
        stream = composeSaveFile(doc, compression);
    } catch (const std::bad_alloc&) {
        throw FileError(FileFailure::OutOfMemory, ENOMEM, target);
    }
    writeFileSafely(target, [&](Output& out) { out.write(stream); });
}

} // namespace marrow
