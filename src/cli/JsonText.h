#pragma once
// JSON as marrow-cli prints it: keys in alphabetical order (in table order for a list), four spaces per level, an
// empty array or object over two lines, and a line break at the end. Scripts and diffs
// of the output of earlier versions expect exactly this layout.

#include <nlohmann/json.hpp>

#include <string>

namespace marrow::cli {

[[nodiscard]] std::string indentedJson(const nlohmann::json& value);
// The same layout, keys in the order they were added (a list is read as a table).
[[nodiscard]] std::string indentedJson(const nlohmann::ordered_json& value);

} // namespace marrow::cli
