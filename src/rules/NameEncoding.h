#pragma once
// The code page of a rules block's race names. The game stores them in the code page of
// the Windows that wrote the rules, with no marker: Windows-1252 unless the names read as
// double-byte Chinese (GBK) text throughout.

#include <string>
#include <vector>

namespace marrow {

enum class NameEncoding { Windows1252, Gbk };

// Gbk when every name is well-formed GBK, at least one holds a double-byte character,
// and every double-byte character lies in the range both of whose bytes are 0xA1..0xFE
// (where the Chinese characters of names lie). Latin text, whose accented letters are
// mostly followed by plain ASCII, fails that test.
[[nodiscard]] NameEncoding detectNameEncoding(const std::vector<std::string>& names) noexcept;

} // namespace marrow
