#pragma once
// Race names as the game stores them (bytes of a Windows code page) turned into text.

#include "rules/NameEncoding.h"

#include <QString>

#include <string>
#include <string_view>

namespace marrow {

inline constexpr qsizetype kMaxRaceNameCharacters = 39;

// The whole name, decoded in the given code page.
[[nodiscard]] QString raceNameText(std::string_view stored, NameEncoding encoding);
// The name as the form lists it: decoded, at most 39 characters, never cutting one in half.
[[nodiscard]] QString raceNameLabel(std::string_view stored, NameEncoding encoding);
// The same as UTF-8: the decoder the Qt faces hand to the form model.
[[nodiscard]] std::string raceNameUtf8(std::string_view stored, NameEncoding encoding);

} // namespace marrow
