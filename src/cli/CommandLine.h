#pragma once
// The options and arguments of one subcommand. Accepts what users and scripts of
// marrow-cli have always written: "-o OUT", "-oOUT", "-o=OUT", "--output OUT",
// "--output=OUT", short switches run together ("-ho"), options repeated (each value is
// kept), options and arguments in any order, and "--" after which everything is an
// argument. Its error texts and its --help layout are the ones scripts and the manual
// page know.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marrow::cli {

struct CommandOption {
    std::vector<std::string> names;  // one letter: "-o"; longer: "--output"
    std::string description;
    std::string valueName;           // empty: a switch that takes no value
};

class CommandLine {
public:
    explicit CommandLine(std::string description) : description_(std::move(description)) {}

    // -h, --help.
    void addHelpOption();
    void addOption(CommandOption option);
    void addPositionalArgument(std::string name, std::string description);

    // arguments[0] is the program as it was called; the help's usage line shows it.
    // false on a usage error, whose text errorText() gives. Every argument is read even
    // after an error, as the errors of all of them make the text.
    [[nodiscard]] bool parse(const std::vector<std::string>& arguments);

    [[nodiscard]] bool isSet(std::string_view name) const;
    // The last value given, or "" when the option was not given.
    [[nodiscard]] std::string value(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> values(std::string_view name) const;
    // Every value given, with its option's longest name, in the order of the arguments.
    struct GivenValue {
        std::string option;
        std::string value;
    };
    [[nodiscard]] const std::vector<GivenValue>& givenValues() const { return given_; }
    [[nodiscard]] const std::vector<std::string>& positionalArguments() const { return positional_; }
    [[nodiscard]] std::string errorText() const;
    [[nodiscard]] std::string helpText() const;

private:
    struct Positional {
        std::string name;
        std::string description;
    };

    // The option with this name, or -1.
    [[nodiscard]] int find(std::string_view name) const;
    bool registerFound(const std::string& name);
    void keepValue(std::size_t option, std::string value);
    bool takeValue(const std::string& name, const std::string& argument, std::size_t& next,
                   const std::vector<std::string>& arguments);

    std::string description_;
    std::string program_;
    std::vector<CommandOption> options_;
    std::vector<Positional> positionalDefinitions_;
    std::vector<std::string> found_;             // option names as given, in order
    std::vector<std::string> unknown_;
    std::vector<std::vector<std::string>> values_;  // per option
    std::vector<GivenValue> given_;
    std::vector<std::string> positional_;
    std::string error_;
};

// A whole number in decimal, with an optional sign and white space around it (Unicode's
// too: a number pasted from elsewhere may carry a no-break space); nullopt for anything
// else or for a number beyond 64 bits.
[[nodiscard]] std::optional<std::int64_t> parseInteger(std::string_view text);

} // namespace marrow::cli
