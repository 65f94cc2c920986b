/*
 * Parses a subcommand's arguments against options added beforehand, answers queries about them,
 * lays out the help and reads decimal integers. parse() splits the arguments into names and
 * values: registerFound() sorts names into found_ and unknown_, and keepValue() stores a value
 * both per option and in the order given. The queries and errorText() read that state, which the
 * next parse() clears. Options have to be added before parse(), as it sizes values_ by them. The
 * decoding that wraps the help also serves to trim Unicode white space off numbers.
 */
#include "CommandLine.h"

#include "text/NameDecoding.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace marrow::cli {

namespace {

// The help is laid out in characters, not bytes.
std::u32string toCharacters(std::string_view utf8)
{
    std::u32string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length and the mask keeps its payload bits: 0xE2 means length 3,
        // and 0x3F >> 2 is 0x0F, so c starts as 2. A stray continuation byte counts as a character
        // of its own.
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The bound on i + k keeps a sequence cut short by the end of the text from reading past
        // it.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        text.push_back(c);
        i += length;
    }
    return text;
}

std::string toUtf8(std::u32string_view text)
{
    std::string utf8;
    for (const char32_t c : text)
        appendCodePoint(utf8, static_cast<unsigned>(c));
    return utf8;
}

bool isSpace(char32_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
}

// One entry of the help: the names in a column of nameWidth (cut into pieces of that
// width when longer), the description beside them wrapped to end by column 79.
std::string wrapEntry(std::string_view namesUtf8, std::size_t nameWidth, std::string_view descriptionUtf8)
{
    const std::u32string names = toCharacters(namesUtf8);
    const std::u32string description = toCharacters(descriptionUtf8);
    std::size_t nameIndex = 0;
    // Hands out the next piece of the names, and an empty one once they are used up. nameWidth
    // must be at least 1, or nameIndex would not advance and the last loop would not end.
    const auto nextNameSection = [&] {
        std::u32string section = names.substr(std::min(nameIndex, names.size()), nameWidth);
        nameIndex += section.size();
        return section;
    };

    std::string text;
    const std::size_t indentation = 2;
    // What the indentation, the names and one space leave for the description: with nameWidth 19
    // it is 79 - 22 = 57. Signed, as the positions below use -1 for none.
    const std::ptrdiff_t max = 79 - static_cast<std::ptrdiff_t>(indentation + nameWidth + 1);
    const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(description.size());
    std::ptrdiff_t lineStart = 0;
    std::ptrdiff_t lastBreakable = -1;
    std::ptrdiff_t x = 0;
    for (std::ptrdiff_t i = 0; i < length; ++i) {
        ++x;
        const char32_t c = description[static_cast<std::size_t>(i)];
        // Noted before the limit is tested, so that on the first line a word ending exactly at max
        // still fits: the space after it is character max + 1 and becomes the break.
        if (isSpace(c))
            lastBreakable = i;
        std::ptrdiff_t breakAt = -1;
        std::ptrdiff_t nextLineStart = -1;
        if (x > max && lastBreakable != -1) {
            breakAt = lastBreakable;  // at the last space that fits
            nextLineStart = lastBreakable + 1;
        } else if ((x > max - 1 && lastBreakable == -1) || i == length - 1) {
            breakAt = i + 1;  // a word longer than the line, or the end of the text
            nextLineStart = breakAt;
        } else if (c == '\n') {
            breakAt = i;
            nextLineStart = i + 1;
        }
        // Each break writes one line: the next piece of the names, padded so that the description
        // keeps its column, then the description from lineStart up to breakAt.
        if (breakAt != -1) {
            std::u32string section = nextNameSection();
            section.resize(std::max(section.size(), nameWidth), U' ');
            text += std::string(indentation, ' ') + toUtf8(section) + ' ';
            text += toUtf8(std::u32string_view(description).substr(static_cast<std::size_t>(lineStart),
                                                                    static_cast<std::size_t>(breakAt - lineStart)));
            text += '\n';
            x = 0;
            lastBreakable = -1;
            lineStart = nextLineStart;
            if (lineStart < length && isSpace(description[static_cast<std::size_t>(lineStart)]))
                ++lineStart;  // no line starts with a space
            // The loop's step passes over the line's first character uncounted: a
            // continued line may be one character longer than the first. The manual page
            // and scripts know the help as it has always been laid out.
            i = lineStart;
        }
    }
    // Pieces of the names that outlast the description go on lines of their own. With an empty
    // description the loop above does not run and this prints the names alone.
    while (nameIndex < names.size())
        text += std::string(indentation, ' ') + toUtf8(nextNameSection()) + '\n';
    return text;
}

// Counts the bytes that do not continue a sequence, so a two-byte letter counts once.
std::size_t characterCount(std::string_view utf8)
{
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

void CommandLine::addHelpOption()
{
    addOption({{"h", "help"}, "Displays help on commandline options.", {}});
}

// An option's position is the index that find() returns and values_ uses, and its place in the
// help.
void CommandLine::addOption(CommandOption option)
{
    options_.push_back(std::move(option));
}

void CommandLine::addPositionalArgument(std::string name, std::string description)
{
    positionalDefinitions_.push_back({std::move(name), std::move(description)});
}

// Takes the name without dashes. The options are searched in the order added, so a name registered
// twice belongs to the first.
int CommandLine::find(std::string_view name) const
{
    for (std::size_t k = 0; k < options_.size(); ++k)
        if (std::find(options_[k].names.begin(), options_[k].names.end(), name) != options_[k].names.end())
            return static_cast<int>(k);
    return -1;
}

bool CommandLine::registerFound(const std::string& name)
{
    if (find(name) < 0) {
        unknown_.push_back(name);
        return false;
    }
    found_.push_back(name);
    return true;
}

// The value of option name, given as argument: after its '=' or, without one, the next
// argument (which next then passes).
bool CommandLine::takeValue(const std::string& name, const std::string& argument, std::size_t& next,
                            const std::vector<std::string>& arguments)
{
    const int option = find(name);
    if (option < 0)
        return true;  // reported as unknown already
    const std::size_t assign = argument.find('=');
    if (!options_[static_cast<std::size_t>(option)].valueName.empty()) {
        if (assign == std::string::npos) {
            // next is the loop index of parse(): moving it keeps the value from being read again
            // as an argument. The value is taken whatever it looks like, so "-o -x" gives "-x".
            if (++next == arguments.size()) {
                error_ = "Missing value after '" + argument + "'.";
                return false;
            }
            keepValue(static_cast<std::size_t>(option), arguments[next]);
        } else {
            keepValue(static_cast<std::size_t>(option), argument.substr(assign + 1));
        }
    } else if (assign != std::string::npos) {
        error_ = "Unexpected value after '" + argument.substr(0, assign) + "'.";
        return false;
    }
    return true;
}

bool CommandLine::parse(const std::vector<std::string>& arguments)
{
    found_.clear();
    unknown_.clear();
    positional_.clear();
    error_.clear();
    values_.assign(options_.size(), {});
    given_.clear();
    program_ = arguments.empty() ? std::string("marrow-cli") : arguments.front();

    bool ok = true;
    bool onlyArguments = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument has fewer than two characters and so counts as positional too.
        if (onlyArguments || argument.size() < 2 || argument[0] != '-') {
            positional_.push_back(argument);  // "-" alone names standard input, as usual
        } else if (argument[1] == '-') {
            if (argument.size() == 2) {
                onlyArguments = true;
                continue;
            }
            // In "--output=OUT" the '=' is at 8, so 6 characters are taken. Without one, find()
            // gives npos, the count stays huge and substr stops at the end.
            const std::string name = argument.substr(2, argument.find('=') - 2);
            if (!registerFound(name) || !takeValue(name, argument, i, arguments))
                ok = false;
        } else {
            // Single letters run together; the first that takes a value takes the rest of
            // the argument ("-oOUT", "-o=OUT") or, when nothing is left, the next one.
            std::string name;
            bool valueFound = false;
            for (std::size_t pos = 1; pos < argument.size(); ++pos) {
                name = argument.substr(pos, 1);
                if (!registerFound(name)) {
                    ok = false;
                    continue;
                }
                // Traced for "-ho=OUT": h is a switch with no '=' after it, so the run goes on; o
                // takes a value, the '=' is stepped over and "OUT" is kept.
                const auto option = static_cast<std::size_t>(find(name));
                if (!options_[option].valueName.empty()) {
                    if (pos + 1 < argument.size()) {
                        if (argument[pos + 1] == '=')
                            ++pos;
                        keepValue(option, argument.substr(pos + 1));
                        valueFound = true;
                    }
                    break;
                }
                // A switch followed by '=' ends the run, and takeValue() below reports the
                // unexpected value.
                if (pos + 1 < argument.size() && argument[pos + 1] == '=')
                    break;
            }
            // name is the last letter read. In "-ho OUT" it is o with nothing behind it, so
            // takeValue() fetches the next argument; for a plain switch it takes nothing.
            if (!valueFound && !takeValue(name, argument, i, arguments))
                ok = false;
        }
    }
    return ok;
}

void CommandLine::keepValue(std::size_t option, std::string value)
{
    // Copied here and moved below; the other way round given_ would get a moved-from string.
    // givenValues() reports names.back(), so names must not be empty and the long name has to
    // stand last.
    given_.push_back({options_[option].names.back(), value});
    values_[option].push_back(std::move(value));
}

// Compares options, not spellings, so isSet("output") is true when "-o" was given.
bool CommandLine::isSet(std::string_view name) const
{
    const int option = find(name);
    return option >= 0
        && std::any_of(found_.begin(), found_.end(), [&](const std::string& given) { return find(given) == option; });
}

std::vector<std::string> CommandLine::values(std::string_view name) const
{
    const int option = find(name);
    // values_ has no entry for the index before the first parse(), nor for an option added since.
    if (option < 0 || static_cast<std::size_t>(option) >= values_.size())
        return {};
    return values_[static_cast<std::size_t>(option)];
}

std::string CommandLine::value(std::string_view name) const
{
    const std::vector<std::string> given = values(name);
    return given.empty() ? std::string() : given.back();
}

std::string CommandLine::errorText() const
{
    // An error about a value goes before unknown options. takeValue() overwrites error_, so the
    // last such error is the one shown.
    if (!error_.empty())
        return error_;
    if (unknown_.size() == 1)
        return "Unknown option '" + unknown_.front() + "'.";
    if (unknown_.empty())
        return {};
    std::string names;
    for (const std::string& name : unknown_)
        names += (names.empty() ? "" : ", ") + name;
    return "Unknown options: " + names + ".";
}

std::string CommandLine::helpText() const
{
    std::string usage = program_.empty() ? std::string("marrow-cli") : program_;
    if (!options_.empty())
        usage += " [options]";
    for (const Positional& argument : positionalDefinitions_)
        usage += ' ' + argument.name;
    std::string text = "Usage: " + usage + '\n';
    if (!description_.empty())
        text += description_ + '\n';
    text += '\n';
    if (!options_.empty())
        text += "Options:\n";

    std::vector<std::string> optionNames;
    std::size_t longest = 0;
    for (const CommandOption& option : options_) {
        std::string names;
        for (const std::string& name : option.names)
            names += (names.empty() ? "" : ", ") + std::string(name.size() == 1 ? "-" : "--") + name;
        if (!option.valueName.empty())
            names += " <" + option.valueName + '>';
        longest = std::max(longest, characterCount(names));
        optionNames.push_back(std::move(names));
    }
    // Options and arguments share one column. If "-o, --output <OUT>" with its 18 characters is
    // the longest, the width is 19; the cap of 50 leaves 26 for the description. Argument names
    // are not measured, and wrapEntry() cuts those that are wider.
    const std::size_t nameWidth = std::min<std::size_t>(50, longest + 1);
    for (std::size_t k = 0; k < options_.size(); ++k)
        text += wrapEntry(optionNames[k], nameWidth, options_[k].description);
    if (!positionalDefinitions_.empty()) {
        if (!options_.empty())
            text += '\n';
        text += "Arguments:\n";
        for (const Positional& argument : positionalDefinitions_)
            text += wrapEntry(argument.name, nameWidth, argument.description);
    }
    return text;
}

} // namespace marrow::cli

namespace marrow::cli {

namespace {

// The code point that starts text (0xFFFF for a broken sequence) and its length in bytes.
std::pair<char32_t, std::size_t> firstCodePoint(std::string_view text)
{
    // Four bytes hold the longest sequence. Encoding the first character again exposes a broken
    // one: a lone byte 0xA0 decodes to U+00A0, which is C2 A0 in UTF-8, so the text does not start
    // with it and it is not taken for a space.
    const std::u32string characters = toCharacters(text.substr(0, std::min<std::size_t>(4, text.size())));
    if (characters.empty())
        return {0xFFFF, 1};
    const std::string back = toUtf8(characters.substr(0, 1));
    return {text.starts_with(back) ? characters.front() : 0xFFFF, back.size()};
}

bool isUnicodeSpace(char32_t c)
{
    return isSpace(c) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

// Narrows the view without copying, so the result is valid only as long as the bytes behind text.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty()) {
        const auto [c, length] = firstCodePoint(text);
        if (!isUnicodeSpace(c))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Steps back to the start of the last sequence. The length test below then stops the
        // trimming if that sequence does not reach the very end.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const auto [c, length] = firstCodePoint(text.substr(start));
        if (!isUnicodeSpace(c) || start + length != text.size())
            break;
        text.remove_suffix(length);
    }
    return text;
}

} // namespace

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    text = trimmed(text);
    // from_chars accepts a minus but no plus, so the plus is taken off here. A minus may not
    // follow it, or "+-5" would read as -5.
    const bool plus = text.starts_with('+');
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-'))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Both tests are needed: 9223372036854775808 sets the error, while "12x" reads as 12 without
    // one and leaves end before the x.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace marrow::cli
