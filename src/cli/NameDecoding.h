#pragma once
// Race names as the game stores them (bytes of a Windows code page) decoded to UTF-8 by
// the C library's iconv, as the browser's decoder reads them: a byte sequence the code
// page does not hold becomes U+FFFD and the decoding goes on after it.

#include "rules/NameEncoding.h"

#include <string>
#include <string_view>

namespace marrow::cli {

// The whole name, decoded: the decoder marrow-cli hands to the form model.
[[nodiscard]] std::string decodeName(std::string_view stored, NameEncoding encoding);

} // namespace marrow::cli
