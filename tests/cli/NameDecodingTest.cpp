// Race names decoded by marrow-cli's own decoder and by the editor's, as the browser's
// decoders read the bytes the game writes in each code page: one table for all three.

#include "text/NameDecoding.h"
#include "text/RaceNameText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using marrow::NameEncoding;
using marrow::decodeName;

struct Case {
    std::string what;
    NameEncoding encoding;
    std::string stored;
    std::string expected;
};

// The table every decoder of Marrow reads (the page's test reads it too).
std::vector<Case> sharedCases()
{
    std::ifstream file(MARROW_NAME_CASES);
    const nlohmann::json table = nlohmann::json::parse(file);
    std::vector<Case> cases;
    for (const auto& entry : table.at("cases")) {
        const std::string hex = entry.at("bytes").get<std::string>();
        std::string stored;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            stored.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        const std::optional<NameEncoding> encoding = marrow::nameEncodingFromWebLabel(entry.at("label").get<std::string>());
        if (!encoding)
            throw std::runtime_error("unknown label in the name table");
        cases.push_back({entry.at("what").get<std::string>(), *encoding, stored, entry.at("text").get<std::string>()});
    }
    return cases;
}

TEST(NameDecodingTest, TheCommandLineAndTheEditorReadEachCodePageAsTheBrowserDoes)
{
    const std::vector<Case> cases = sharedCases();
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        EXPECT_EQ(decodeName(c.stored, c.encoding), c.expected) << "marrow-cli: " << c.what;
        EXPECT_EQ(marrow::raceNameUtf8(c.stored, c.encoding), c.expected) << "editor: " << c.what;
    }
}

TEST(NameDecodingTest, ReadsNoByteBeyondTheName)
{
    // The next field of the record would complete the character.
    const std::string record = "\xD6\xD0\xD6\xD0";
    EXPECT_EQ(decodeName(std::string_view(record).substr(0, 3), NameEncoding::Gbk), "中�");
    const std::string korean = "\xC7\xD1\xB1\xB9";
    EXPECT_EQ(decodeName(std::string_view(korean).substr(0, 3), NameEncoding::EucKr), "한�");
}

} // namespace
