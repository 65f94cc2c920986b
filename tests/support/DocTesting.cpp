/*
 * Gives tests a document cut off from any installed game, loads bytes into it and returns it even
 * when the load is refused, and collects written saves in memory.
 */
#include "DocTesting.h"

namespace marrow::test {

std::unique_ptr<CMarrowDoc> isolatedDocument()
{
    auto doc = std::make_unique<CMarrowDoc>();
    doc->SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
    return doc;
}

std::unique_ptr<CMarrowDoc> loadSave(const ByteVector& bytes, CollectingSink& sink, bool* accepted)
{
    auto doc = isolatedDocument();
    const bool ok = doc->ReadSaveFile(bytes, sink);
    if (accepted)
        *accepted = ok;
    return doc;
}

ByteVector writeSave(const CMarrowDoc& doc)
{
    MemoryOutput out;
    doc.WriteSaveFile(out);
    return out.bytes;
}

} // namespace marrow::test
