#include "CMarrowDoc.h"

#include "later/LaterContent.h"
#include "rules/CBIC.h"
#include "savefile/FileError.h"
#include "savefile/ForOverwrite.h"
#include "savefile/ImageFile.h"
#include "savefile/MessageSink.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <tuple>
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
        // Copied with memcpy into memory left unfilled: a copy by element is a byte loop
        // under the address sanitizer, where the fuzz jobs read every input this way.
        std::shared_ptr<std::uint8_t[]> copy = makeSharedForOverwrite<std::uint8_t>(image.size());
        if (!image.empty())
            std::memcpy(copy.get(), image.data(), image.size());
        keptBytes_ = std::span(copy.get(), image.size());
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
            std::make_unique<later::LaterSave>(keeper_, keptBytes_, laterFinder, bytesAfterStream, givenLaterRules_));
        if (content_->readOnly())
            sink.report(content_->readOnlyReason());
        return true;
    }
    auto early = std::make_unique<EarlySave>();
    loss_ = early->Read(image, sink, installFinder_, givenEarlyRules_.get());
    givenEarlyMisfit_ = false;
    // The given file's counts size the records: one that reads them less whole than the
    // read without it does not fit this save, and the read without it stands.
    if (early->Bic.GetRulesSource() == RulesSource::Given && (loss_.droppedBytes != 0 || loss_.discardedRecords != 0)) {
        CollectingSink unused;
        auto without = std::make_unique<EarlySave>();
        const LoadLoss lossWithout = without->Read(image, unused, installFinder_);
        if (lossWithout.droppedBytes < loss_.droppedBytes || lossWithout.discardedRecords < loss_.discardedRecords) {
            early = std::move(without);
            loss_ = lossWithout;
            givenEarlyMisfit_ = true;
        }
    }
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

namespace {

bool startsWith(std::span<const std::uint8_t> image, std::string_view text)
{
    return image.size() >= text.size() && std::memcmp(image.data(), text.data(), text.size()) == 0;
}

// An early save whose rules block is only a header: its names come from a rules file.
bool namedByRulesFile(const EarlySave& early)
{
    return early.Bic.Length != 0 && !early.Bic.HasEmbeddedRules();
}

} // namespace

CMarrowDoc::RulesAnswer CMarrowDoc::GiveRulesFile(const std::string& name, std::span<const std::uint8_t> image)
{
    auto laterRules = std::make_shared<const later::RulesFile>(later::readRulesFile(name, image));
    std::shared_ptr<const std::vector<std::uint8_t>> earlyRules;
    if (startsWith(image, "BIC VER#")) {
        CBIC rules;
        CollectingSink unread;
        if (rules.Parse(image, unread) == 0 || !unread.messages.empty())
            return {false, false, name + " is not a rules file Marrow can read: its tables cannot be read to their end"};
        if (rules.RaceNames.empty())
            return {false, false, name + " holds no races, so it names no civilisation"};
        earlyRules = std::make_shared<const std::vector<std::uint8_t>>(image.begin(), image.end());
    } else if (!laterRules->rules) {
        return {false, false, laterRules->refusal};
    }

    const auto keep = [&] {
        givenRulesName_ = name;
        givenLaterRules_ = laterRules;
        givenEarlyRules_ = earlyRules;
        chosenEncoding_.reset();
        ++revision_;
    };
    if (keptBytes_.empty()) {
        keep();
        return {true, true, {}};
    }
    if (auto* content = dynamic_cast<later::LaterContent*>(content_.get())) {
        later::LaterSave& save = content->save();
        if (std::string refusal = save.giveRulesFile(laterRules); !refusal.empty()) {
            (void)save.giveRulesFile(givenLaterRules_);
            return {false, true, std::move(refusal)};
        }
        keep();
        return {true, true, {}};
    }
    if (!earlyRules)
        return {false, true, name + " is a rules file of the later generation, and this save is of the early one"};
    if (!namedByRulesFile(Early())) {
        keep();
        return {true, true, {}};
    }
    if (IsModified()) {
        keep();
        return {true, true, "This save has unsaved changes, so it is not read again: " + name
                          + " names it from the next time it is opened."};
    }
    // Read again with the file standing in for the game's: one that reads the records
    // less whole than the rules in force before does not fit either.
    const LoadLoss before = loss_;
    const auto previous = std::make_tuple(givenRulesName_, givenLaterRules_, givenEarlyRules_);
    keep();
    if (rereadEarly() && !givenEarlyMisfit_ && loss_.droppedBytes <= before.droppedBytes
        && loss_.discardedRecords <= before.discardedRecords)
        return {true, true, {}};
    givenEarlyMisfit_ = true;
    std::string refusal = GivenRulesRefusal();
    std::tie(givenRulesName_, givenLaterRules_, givenEarlyRules_) = previous;
    (void)rereadEarly();
    return {false, true, std::move(refusal)};
}

void CMarrowDoc::ForgetRulesFile()
{
    givenRulesName_.clear();
    givenLaterRules_.reset();
    givenEarlyRules_.reset();
    chosenEncoding_.reset();
    ++revision_;
    if (auto* content = dynamic_cast<later::LaterContent*>(content_.get()))
        (void)content->save().giveRulesFile(nullptr);
    else if (!keptBytes_.empty() && namedByRulesFile(Early()) && !IsModified())
        (void)rereadEarly();
}

std::string CMarrowDoc::GivenRulesRefusal() const
{
    if (const later::LaterSave* save = Later())
        return save->rulesChoice().refusal(later::RulesOrigin::GivenFile);
    if (givenEarlyMisfit_)
        return givenRulesName_ + " does not fit this save: read with its tables, the save's records do not come out whole";
    if (!givenRulesName_.empty() && !givenEarlyRules_ && !keptBytes_.empty() && namedByRulesFile(Early()))
        return givenRulesName_ + " is a rules file of the later generation, and this save is of the early one";
    return {};
}

std::string CMarrowDoc::GameFolderRulesRefusal() const
{
    const later::LaterSave* save = Later();
    return save != nullptr ? save->rulesChoice().refusal(later::RulesOrigin::GameFolder) : std::string();
}

bool CMarrowDoc::rereadEarly()
{
    // What the first read reported was said then.
    CollectingSink said;
    return ReadSaveFile(keptBytes_, said);
}

CMarrowDoc::NamesSource CMarrowDoc::RulesSourceOfNames() const noexcept
{
    if (const later::LaterSave* save = Later()) {
        switch (save->rulesChoice().origin()) {
        case later::RulesOrigin::Save:
            return NamesSource::Save;
        case later::RulesOrigin::GivenFile:
            return NamesSource::GivenFile;
        case later::RulesOrigin::GameFolder:
            return NamesSource::GameFolder;
        case later::RulesOrigin::None:
            break;
        }
        return NamesSource::None;
    }
    switch (Early().Bic.GetRulesSource()) {
    case RulesSource::Embedded:
        return NamesSource::Save;
    case RulesSource::Given:
        return NamesSource::GivenFile;
    case RulesSource::Default:
        return NamesSource::GameFolder;
    case RulesSource::None:
        break;
    }
    return NamesSource::None;
}

} // namespace marrow
