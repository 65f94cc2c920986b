#pragma once
// Race names as the game stores them (bytes of a Windows code page) decoded to UTF-8 by
// the C library's iconv, as the browser's decoder reads them: a byte sequence the code
// page does not hold becomes U+FFFD and the decoding goes on after it. The one decoder of
// marrow-cli and the editor (standard C++, no Qt); the page has the browser's.

#include "rules/NameEncoding.h"

#include <string>
#include <string_view>

namespace marrow {

// Appends one Unicode code point to UTF-8 text.
void appendCodePoint(std::string& text, unsigned codePoint);

// The whole name, decoded: the decoder marrow-cli and the editor hand to the form model.
[[nodiscard]] std::string decodeName(std::string_view stored, NameEncoding encoding);

} // namespace marrow
