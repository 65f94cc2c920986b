#pragma once
// Race names as the game stores them (bytes of a Windows code page) as Qt's text, by the
// decoder marrow-cli uses too (NameDecoding.h). The form model cuts the list's labels.

#include "rules/NameEncoding.h"

#include <QString>

#include <string>
#include <string_view>

namespace marrow {

// The whole name, decoded in the given code page.
[[nodiscard]] QString raceNameText(std::string_view stored, NameEncoding encoding);
// The same as UTF-8: the decoder the Qt faces hand to the form model.
[[nodiscard]] std::string raceNameUtf8(std::string_view stored, NameEncoding encoding);

} // namespace marrow
