#include "CMarrowDoc.h"

#include "later/LaterContent.h"
#include "savefile/FileError.h"
#include "savefile/ImageFile.h"
#include "savefile/MessageSink.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace marrow {

CMarrowDoc::CMarrowDoc()
    : content_(std::make_unique<EarlySave>())
{
}

CMarrowDoc::~CMarrowDoc() = default;

EarlySave& CMarrowDoc::Early()
{
    return const_cast<EarlySave&>(std::as_const(*this).Early());
}

const EarlySave& CMarrowDoc::Early() const
{
    const auto* early = dynamic_cast<const EarlySave*>(content_.get());
    if (early == nullptr)
        throw std::logic_error("the records of an early save were asked of a later one");
    return *early;
}

const later::LaterSave* CMarrowDoc::Later() const noexcept
{
    const auto* content = dynamic_cast<const later::LaterContent*>(content_.get());
    return content != nullptr ? &content->save() : nullptr;
}

void CMarrowDoc::DeleteContents()
{
    // The records view the kept image: they go first.
    content_ = std::make_unique<EarlySave>();
    keeper_.reset();
    keptBytes_ = {};
    bytesAfterStream_.clear();
    loss_ = {};
    // The commands patched or swapped what is gone.
    resetHistory();
}

bool CMarrowDoc::ReadSaveFile(Image image, MessageSink& sink)
{
    const bool read = readImage(image, sink);
    // A document read anew has no history, and its human player is the file's.
    resetHistory();
    return read;
}

bool CMarrowDoc::readImage(Image image, MessageSink& sink)
{
    loss_ = {};
    chosenEncoding_.reset();
    content_ = std::make_unique<EarlySave>();
    // Bytes after a compressed stream belong to the kept image's file only.
    std::size_t bytesAfterStream = bytesAfterStream_.size();
    if (image.data() != keptBytes_.data() || image.size() != keptBytes_.size()) {
        bytesAfterStream = 0;
        auto copy = std::make_shared<std::vector<std::uint8_t>>(image.begin(), image.end());
        keptBytes_ = *copy;
        keeper_ = std::move(copy);
        image = keptBytes_;
    }
    // A file too short to say its format version is no save of either generation.
    static_assert(later::kFormatVersionEnd == 10);
    if (image.size() < later::kFormatVersionEnd || std::memcmp(image.data(), "CIV3", 5) != 0)
        return false;

    if (later::isLaterGeneration(image)) {
        // Kept whole and walked, never scanned: its tags also occur inside bodies.
        const InstallFolderFinder laterFinder = installFinder_ ? installFinder_ : InstallFolderFinder(findGameInstallFolder);
        content_ = std::make_unique<later::LaterContent>(
            std::make_unique<later::LaterSave>(keeper_, keptBytes_, laterFinder, bytesAfterStream));
        if (content_->readOnly())
            sink.report(content_->readOnlyReason());
        return true;
    }
    auto early = std::make_unique<EarlySave>();
    loss_ = early->Read(image, sink, installFinder_);
    content_ = std::move(early);
    return true;
}

bool CMarrowDoc::OpenFile(const std::filesystem::path& path, MessageSink& sink)
{
    // Emptied before the read, which may throw.
    DeleteContents();
    LoadSucceeded = false;
    return load(readFileImage(path), sink);
}

bool CMarrowDoc::OpenImage(FileImage file, MessageSink& sink)
{
    DeleteContents();
    LoadSucceeded = false;
    return load(std::move(file), sink);
}

bool CMarrowDoc::load(FileImage file, MessageSink& sink)
{
    // Kept for the document's lifetime: the records view their bytes in it.
    auto image = std::make_shared<FileImage>(std::move(file));
    compressed_ = image->compressed;
    dictionary_ = image->dictionary;
    keptBytes_ = image->mutableView();
    bytesAfterStream_ = std::move(image->trailing);
    keeper_ = std::move(image);
    LoadSucceeded = ReadSaveFile(keptBytes_, sink);
    if (!LoadSucceeded) {
        DeleteContents();
        sink.report(kInvalidSaveMessage);
    }
    resetHistory();
    return LoadSucceeded;
}

} // namespace marrow
