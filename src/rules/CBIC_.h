#pragma once
// The "BIC " section: the save's rules block. Its frame has an extra word:
//
//   0   4   tag "BIC "
//   4   4   section word (kept, not interpreted)
//   8   4   L, body length
//  12   L   body: the rules block
//
// A body that is exactly the rules header means the default rules file of the game's
// installation ("civ3mod.bic") stands in for the tables, or a rules file the user gave.

#include "CBIC.h"
#include "GameInstall.h"
#include "savefile/ByteReader.h"
#include "savefile/Tags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marrow {

class MessageSink;
class Output;

enum class RulesSource { None, Embedded, Default, Given };

class CBIC_ {
public:
    std::uint32_t Tag = tag::BIC_;
    std::uint32_t SectionWord = 0;
    std::uint32_t Length = 0;
    std::vector<std::uint8_t> Data;
    std::int32_t EmbeddedHeaderSize = 0;
    CBIC Rules;
    std::string DefaultRulesPath;

    // finder locates the game's folder; defaults to findGameInstallFolder. givenRules, a
    // rules file's bytes, stands in for a header-only block before the game's folder.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink,
                                    const InstallFolderFinder& finder = {},
                                    const std::vector<std::uint8_t>* givenRules = nullptr);
    void Save(Output& out) const;
    void Clear();

    [[nodiscard]] bool HasEmbeddedRules() const;
    bool FindDefaultRulesPath(const InstallFolderFinder& finder = {});
    [[nodiscard]] RulesSource GetRulesSource() const { return Source; }

    [[nodiscard]] std::int32_t GetTechCount() const { return Rules.GetTechCount(); }
    [[nodiscard]] std::int32_t GetBldgCount() const { return Rules.GetBldgCount(); }
    [[nodiscard]] std::int32_t GetPrtoCount() const { return Rules.GetPrtoCount(); }
    [[nodiscard]] std::int32_t GetGoodCount() const { return Rules.GetGoodCount(); }
    [[nodiscard]] std::int32_t GetRuleWord() const { return Rules.GetRuleWord(); }
    std::int32_t GetRaceName(std::int32_t index, std::array<char, CBIC::kNameBufferSize>& out) const
    {
        return Rules.GetRaceName(index, out);
    }

    RulesSource Source = RulesSource::None;
};

} // namespace marrow
