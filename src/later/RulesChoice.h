#pragma once
// Which rules name a later save's civilisations, resources and the game view's tables:
//   1. the save's own rules block, when it holds a RACE table;
//   2. a rules file the user gave;
//   3. the game's rules file, found in its folder.
// A rules file other than the save's own names the save only when its tables agree with
// what the save's walk was sized by (technologies, buildings, unit types, resources) and
// it holds a race for every race index the save's civilisations use. Another game's rules
// would otherwise put wrong names on every civilisation and technology; such a file is
// refused for the save with the counts side by side.

#include "LaterRules.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace marrow::later {

class LaterSave;

enum class RulesOrigin { None, Save, GivenFile, GameFolder };

// A rules file read for names: the walked rules of the later generation, or why it has none.
struct RulesFile {
    std::string name;  // as messages name it: the file's name, without its folder
    std::optional<RulesBlock> rules;
    std::string refusal;  // set exactly when rules is not
};

// Walks image (expanded) as a stand-alone rules file of the later generation; one that
// is no such file, or holds no races, is refused in plain words that begin with name.
[[nodiscard]] RulesFile readRulesFile(std::string name, std::span<const std::uint8_t> image);

// The first rules file of the later generation with a RACE table among the files of the
// folder's immediate subfolders ("*.biq", in name order); the desktop's and the page's
// way of finding the game's own.
[[nodiscard]] std::optional<RulesFile> findRulesFile(const std::filesystem::path& installFolder);

// What rules must hold to name a save.
struct RulesNeeds {
    bool known = false;  // the walk reached the save's rules block
    std::int32_t techCount = 0;
    std::int32_t bldgCount = 0;
    std::int32_t prtoCount = 0;
    std::int32_t goodCount = 0;
    std::int32_t highestRace = -1;  // of the slots in use; -1: none
};

[[nodiscard]] RulesNeeds rulesNeeds(const LaterSave& save);

// Why rules do not fit a save, as "technologies 91 (save 83), races 12 (save uses
// race 15)"; empty when they fit.
[[nodiscard]] std::string rulesMismatch(const RulesBlock& rules, const RulesNeeds& needs);

class RulesChoice {
public:
    RulesChoice() = default;
    // savesOwn: the save's own block names it, and no file is ever taken instead.
    RulesChoice(bool savesOwn, const RulesNeeds& needs) : savesOwn_(savesOwn), needs_(needs) {}

    // Offers a file for its rank; nullptr withdraws it. Returns why it does not name the
    // save; empty when it does, or when the save's own rules do.
    std::string offer(RulesOrigin origin, std::shared_ptr<const RulesFile> file);

    [[nodiscard]] RulesOrigin origin() const noexcept;
    // The file in force; nullptr for the save's own rules or none.
    [[nodiscard]] const RulesFile* file() const noexcept;
    // Why the file of that rank was refused; empty when none was, or none was offered.
    [[nodiscard]] const std::string& refusal(RulesOrigin origin) const noexcept;

private:
    struct Candidate {
        std::shared_ptr<const RulesFile> file;
        std::string refusal;
        [[nodiscard]] bool fits() const noexcept { return file && refusal.empty(); }
    };
    [[nodiscard]] const Candidate* candidate(RulesOrigin origin) const noexcept;

    bool savesOwn_ = false;
    RulesNeeds needs_;
    Candidate given_;
    Candidate folder_;
};

} // namespace marrow::later
