// marrow-cli's argument parser, number reading and JSON layout: the forms of arguments
// scripts use, the error texts they see, and the layouts that the manual page, the bash
// completion and diffs of earlier output rely on.

#include "cli/CommandLine.h"
#include "cli/JsonText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using marrow::cli::CommandLine;
using marrow::cli::parseInteger;

// Checks the parser, the number reader and the JSON writer by calling them directly, without
// starting marrow-cli. This function builds a parser with options like those of edit, and the
// parsing and help tests each start from a new one. A parse takes the program's name followed by
// its arguments, returns whether they were accepted, and leaves the error text, option values and
// positional arguments to be read from the parser. The number and JSON tests call free functions
// and share nothing with it.
CommandLine editLikeParser()
{
    CommandLine parser("Apply edits to a save file.");
    parser.addHelpOption();
    parser.addPositionalArgument("IN", "the save file to read");
    parser.addOption({{"o", "output"}, "write the result to OUT", "OUT"});
    parser.addOption({{"gold"},
                      "set the treasury of the civilisation in SLOT to AMOUNT (0-99999999); SLOT is one the editor "
                      "lists (in play, not the first), as marrow-cli info marks them; repeatable",
                      "SLOT=AMOUNT"});
    // The empty value name makes this an option that takes no value. Its text holds a word wider
    // than the help column, so the wrapping has to cut inside a word.
    parser.addOption({{"x"}, "Averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordwithoutspaces and more", {}});
    parser.addOption({{"compress"}, "write the save compressed", {}});
    return parser;
}

// One row: the arguments and what the parser must hold afterwards. The values are compared for
// failed parses too, so "--bogus IN" must still yield IN.
struct ParseCase {
    std::vector<std::string> arguments;  // after the program
    std::string error;                   // empty: parses
    std::vector<std::string> positional;
    std::string output;
    std::vector<std::string> gold;
};

TEST(CommandLineTest, ParsesTheFormsScriptsUse)
{
    // Only the first equals sign separates a value, so "--gold=3=4" gives "3=4". Of a repeated
    // option, value returns the last and values returns all in order. A lone "-" is positional,
    // and so is everything after "--". In "-xo OUT" the flag x comes first and o takes the next
    // argument, while "-yz" is reported as two unknown options.
    const ParseCase cases[] = {
        {{"IN", "-o", "OUT"}, "", {"IN"}, "OUT", {}},
        {{"-oOUT", "IN"}, "", {"IN"}, "OUT", {}},
        {{"-o=OUT", "IN"}, "", {"IN"}, "OUT", {}},
        {{"--output=OUT", "IN"}, "", {"IN"}, "OUT", {}},
        {{"--output", "a=b", "IN", "-o", "LAST"}, "", {"IN"}, "LAST", {}},
        {{"--gold", "1=2", "IN", "--gold=3=4"}, "", {"IN"}, "", {"1=2", "3=4"}},
        {{"-", "--", "-o", "--gold"}, "", {"-", "-o", "--gold"}, "", {}},
        {{"-xo", "OUT"}, "", {}, "OUT", {}},
        {{"--bogus", "IN"}, "Unknown option 'bogus'.", {"IN"}, "", {}},
        {{"--bogus", "-yz"}, "Unknown options: bogus, y, z.", {}, "", {}},
        {{"IN", "--gold"}, "Missing value after '--gold'.", {"IN"}, "", {}},
        {{"-o"}, "Missing value after '-o'.", {}, "", {}},
        {{"--compress=yes"}, "Unexpected value after '--compress'.", {}, "", {}},
        {{"-x=1"}, "Unexpected value after '-x'.", {}, "", {}},
    };
    for (const ParseCase& c : cases) {
        std::vector<std::string> arguments{"marrow-cli"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // A new parser for each row keeps values from an earlier row out of this one.
        CommandLine parser = editLikeParser();
        EXPECT_EQ(parser.parse(arguments), c.error.empty());
        EXPECT_EQ(parser.errorText(), c.error);
        EXPECT_EQ(parser.positionalArguments(), c.positional);
        EXPECT_EQ(parser.value("output"), c.output);
        // The rows that fail leave open whether an option without its value counts as set.
        if (c.error.empty()) {
            EXPECT_EQ(parser.isSet("o"), !c.output.empty());
        }
        EXPECT_EQ(parser.values("gold"), c.gold);
    }
}

TEST(CommandLineTest, HelpKeepsItsLayout)
{
    // The text starts at column 24, and the second line of the gold option is 56 characters long,
    // so it ends at column 80.
    CommandLine parser = editLikeParser();
    ASSERT_TRUE(parser.parse({"prog", "-h"}));
    EXPECT_TRUE(parser.isSet("help"));
    // Continued lines may be one character longer than the first: the layout the manual
    // page was made from.
    EXPECT_EQ(parser.helpText(),
              "Usage: prog [options] IN\n"
              "Apply edits to a save file.\n"
              "\n"
              "Options:\n"
              "  -h, --help            Displays help on commandline options.\n"
              "  -o, --output <OUT>    write the result to OUT\n"
              "  --gold <SLOT=AMOUNT>  set the treasury of the civilisation in SLOT to AMOUNT\n"
              "                        (0-99999999); SLOT is one the editor lists (in play, not\n"
              "                        the first), as marrow-cli info marks them; repeatable\n"
              "  -x                    Averyveryveryveryveryveryveryveryveryveryveryveryveryve\n"
              "                        ryveryverylongwordwithoutspaces and more\n"
              "  --compress            write the save compressed\n"
              "\n"
              "Arguments:\n"
              "  IN                    the save file to read\n");
}

TEST(CommandLineTest, ReadsWholeNumbers)
{
    // Failure is an empty optional, which keeps it apart from a real 0. Both ends of the 64-bit
    // range matter: the lowest value is read, while one above the highest is refused rather than
    // wrapped. The literal with the no-break space is split because a hex escape would otherwise
    // take the digit 5 as part of itself.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"42", 42},
        {" +7\t", 7},
        {"-0", 0},
        {"\xC2\xA0" "5\xE3\x80\x80", 5},  // no-break and ideographic spaces around it
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+-5", std::nullopt},
        {"0x10", std::nullopt},
        {"5e0", std::nullopt},
        {"1 2", std::nullopt},
        {"\xD9\xA5", std::nullopt},  // an Arabic-Indic digit
        {"5\xC2", std::nullopt},     // a broken sequence is no space
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseInteger(text), expected) << '\'' << text << '\'';
}

TEST(CommandLineTest, JsonKeepsItsLayout)
{
    // The keys are given out of order because nlohmann::json sorts them, so "a" must come out
    // before "b". The lone byte C3 is not valid UTF-8; the library's default dump would throw on
    // it, but here it must become the replacement character, EF BF BD.
    const nlohmann::json value = {
        {"b", nlohmann::json::array({1, "x\"\n\x01", nullptr})},
        {"a", nlohmann::json::object({{"n", -5}, {"t", true}})},
        {"empty", nlohmann::json::array()},
        {"none", nlohmann::json::object()},
        {"bad", std::string("\xC3")},
    };
    // Empty arrays and objects still take two lines, unlike the library's own indented dump, which
    // writes them as [] and {}.
    EXPECT_EQ(marrow::cli::indentedJson(value),
              "{\n"
              "    \"a\": {\n"
              "        \"n\": -5,\n"
              "        \"t\": true\n"
              "    },\n"
              "    \"b\": [\n"
              "        1,\n"
              "        \"x\\\"\\n\\u0001\",\n"
              "        null\n"
              "    ],\n"
              "    \"bad\": \"\xEF\xBF\xBD\",\n"
              "    \"empty\": [\n"
              "    ],\n"
              "    \"none\": {\n"
              "    }\n"
              "}\n");
}

} // namespace
