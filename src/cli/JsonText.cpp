/*
 * Turns a JSON tree into indented text with a recursive writer. Both public overloads start it at
 * level 0 and add the final line break; the order of the keys comes from the type of the value
 * passed in. Scalars and keys go through the library's dump, which does the quoting and escaping.
 */
#include "JsonText.h"

namespace marrow::cli {

namespace {

// Text that is no valid UTF-8 comes out with U+FFFD in its place rather than as JSON
// that readers refuse.
template <class Json>
std::string scalarText(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <class Json>
void write(const Json& value, std::string& text, std::size_t level)
{
    if (!value.is_structured()) {
        text += scalarText(value);
        return;
    }
    const bool object = value.is_object();
    text += object ? "{\n" : "[\n";
    // Entries sit one level deeper than their brackets: at level 1 they get 8 spaces and the
    // closing bracket 4.
    const std::string indent(4 * (level + 1), ' ');
    std::size_t left = value.size();
    for (auto entry = value.begin(); entry != value.end(); ++entry) {
        text += indent;
        if (object)
            text += scalarText(Json(entry.key())) + ": ";
        write(entry.value(), text, level + 1);
        text += --left != 0 ? ",\n" : "\n";
    }
    text += std::string(4 * level, ' ') + (object ? '}' : ']');
}

} // namespace

std::string indentedJson(const nlohmann::json& value)
{
    std::string text;
    write(value, text, 0);
    text += '\n';
    return text;
}

std::string indentedJson(const nlohmann::ordered_json& value)
{
    std::string text;
    write(value, text, 0);
    text += '\n';
    return text;
}

} // namespace marrow::cli
