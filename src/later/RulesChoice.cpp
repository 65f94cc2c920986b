/*
 * Reads rules files and settles which rules name a save. Bytes become a RulesFile that carries
 * either walked rules or a refusal, and a folder search returns the first one with rules. The
 * save's needs are taken once as plain counts, and RulesChoice compares each offered file with
 * them at the moment of the offer. It stores the verdict beside the file, so the later questions
 * about origin, file and refusal read stored state and compare nothing.
 */
#include "RulesChoice.h"

#include "LaterSave.h"
#include "savefile/FileError.h"
#include "savefile/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

namespace marrow::later {

namespace {

constexpr std::string_view kEarlyRulesMarker = "BIC VER#";

bool startsWith(std::span<const std::uint8_t> image, std::string_view text)
{
    // The length is tested first because std::equal is given no end for image and would read past
    // a short one.
    return image.size() >= text.size()
        && std::equal(text.begin(), text.end(), image.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool hasRulesExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF; "RULES.BIQ" matches too.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".biq";
}

std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // The error code replaces exceptions: a folder that cannot be opened gives an empty list, and
    // an error on the way ends the list there.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // Directory order is unspecified, so sorting makes the search pick the same file each time.
    std::sort(entries.begin(), entries.end());
    return entries;
}

void addCount(std::string& text, const char* what, std::size_t has, std::int32_t needs)
{
    // Compared in 64 bits, so a negative count is not turned into a large unsigned one.
    if (static_cast<std::int64_t>(has) == needs)
        return;
    text += (text.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(has) + " (save "
        + std::to_string(needs) + ")";
}

} // namespace

RulesFile readRulesFile(std::string name, std::span<const std::uint8_t> image)
{
    RulesFile file{std::move(name), std::nullopt, {}};
    // Rules are assigned after the last refusal, so a refused file leaves with rules empty.
    const auto refuse = [&](const std::string& why) {
        file.refusal = file.name + why;
        return file;
    };
    if (startsWith(image, kEarlyRulesMarker))
        return refuse(" is a rules file of the early generation (\"BIC VER#\"), and this save is of the later one");
    if (!startsWith(image, kRulesFileMarker) && !startsWith(image, kSaveRulesMarker))
        return refuse(" is not a rules file of the game: it does not begin with \"BICXVER#\" or \"BIC VER#\" as they do");
    ReadOnlyReason why;
    std::optional<RulesBlock> rules = walkRulesBlock(image, why);
    if (!rules)
        return refuse(" is not a rules file Marrow can read: its tables cannot be read to their end (at byte "
                      + std::to_string(why.offset) + ", in " + why.piece + ")");
    // A file without races is refused although its walk succeeded.
    if (rules->raceNames.empty())
        return refuse(" holds no races, so it names no civilisation");
    file.rules = std::move(rules);
    return file;
}

std::optional<RulesFile> findRulesFile(const std::filesystem::path& installFolder)
{
    for (const auto& folder : sortedEntries(installFolder)) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            continue;
        for (const auto& path : sortedEntries(folder)) {
            if (!hasRulesExtension(path) || !std::filesystem::is_regular_file(path, error))
                continue;
            // Failures are caught for each file, so one too large for memory does not end the
            // search.
            try {
                const FileImage image = readFileImage(path);
                if (RulesFile file = readRulesFile(path.filename().string(), image.view()); file.rules)
                    return file;
            } catch (const FileError&) {
                // An unreadable file does not qualify; the next one may.
            } catch (const std::bad_alloc&) {
            }
        }
    }
    return std::nullopt;
}

RulesNeeds rulesNeeds(const LaterSave& save)
{
    RulesNeeds needs;
    const RulesBlock* rules = save.rules();
    if (rules == nullptr)
        return needs;
    needs.known = true;
    needs.techCount = rules->techCount;
    needs.bldgCount = rules->bldgCount;
    needs.prtoCount = rules->prtoCount;
    needs.goodCount = rules->goodCount;
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(kSlotCount); ++slot)
        needs.highestRace = std::max(needs.highestRace, save.raceIndex(slot));
    return needs;
}

std::string rulesMismatch(const RulesBlock& rules, const RulesNeeds& needs)
{
    // The tables' own sizes, not the block's counts: a file without a table would
    // otherwise agree through the defaults a save's layout falls back on.
    std::string text;
    addCount(text, "technologies", rules.techs.size(), needs.techCount);
    addCount(text, "buildings", rules.buildings.size(), needs.bldgCount);
    addCount(text, "unit types", rules.unitTypes.size(), needs.prtoCount);
    addCount(text, "resources", rules.goodNames.size(), needs.goodCount);
    // Race indices start at 0, so race 15 needs 16 names; more than that is fine, unlike the
    // counts above, which must be equal. The sign test comes first because -1 cast to std::size_t
    // would exceed every table.
    if (needs.highestRace >= 0 && static_cast<std::size_t>(needs.highestRace) >= rules.raceNames.size())
        text += (text.empty() ? "" : ", ") + std::string("races ") + std::to_string(rules.raceNames.size())
            + " (save uses race " + std::to_string(needs.highestRace) + ")";
    return text;
}

std::string RulesChoice::offer(RulesOrigin origin, std::shared_ptr<const RulesFile> file)
{
    Candidate* slot = origin == RulesOrigin::GivenFile ? &given_ : origin == RulesOrigin::GameFolder ? &folder_ : nullptr;
    if (slot == nullptr)
        return {};
    slot->file = std::move(file);
    slot->refusal.clear();
    // With the save's own rules the file is kept uncompared and without a refusal; origin() asks
    // savesOwn_ first, so it still does not come into force.
    if (!slot->file || savesOwn_)
        return {};
    const RulesFile& offered = *slot->file;
    if (!offered.rules)
        slot->refusal = offered.refusal;
    else if (!needs_.known)
        slot->refusal = offered.name + " cannot be compared with this save: Marrow did not reach its rules block";
    else if (const std::string mismatch = rulesMismatch(*offered.rules, needs_); !mismatch.empty())
        slot->refusal = offered.name + " does not fit this save: " + mismatch;
    return slot->refusal;
}

RulesOrigin RulesChoice::origin() const noexcept
{
    // Worked out at each call, so withdrawing the given file lets a fitting folder file take over.
    if (savesOwn_)
        return RulesOrigin::Save;
    if (given_.fits())
        return RulesOrigin::GivenFile;
    if (folder_.fits())
        return RulesOrigin::GameFolder;
    return RulesOrigin::None;
}

const RulesChoice::Candidate* RulesChoice::candidate(RulesOrigin origin) const noexcept
{
    return origin == RulesOrigin::GivenFile ? &given_ : origin == RulesOrigin::GameFolder ? &folder_ : nullptr;
}

const RulesFile* RulesChoice::file() const noexcept
{
    // The Save and None origins have no candidate and give nullptr. The pointer is borrowed: a new
    // offer for that rank may end its life.
    const Candidate* inForce = candidate(origin());
    return inForce != nullptr ? inForce->file.get() : nullptr;
}

const std::string& RulesChoice::refusal(RulesOrigin origin) const noexcept
{
    // A static empty string gives the returned reference something lasting to refer to.
    static const std::string kNone;
    const Candidate* offered = candidate(origin);
    return offered != nullptr ? offered->refusal : kNone;
}

} // namespace marrow::later
