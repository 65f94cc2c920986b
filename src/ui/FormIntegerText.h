#pragma once
// How the form and its spin read a number from an edit box: the core's reading of the
// box's text (blanks and tabs around an optionally signed decimal integer).

#include "document/FormModel.h"

#include <QString>

#include <cstdint>
#include <optional>

[[nodiscard]] inline std::optional<std::int32_t> parseFormInteger(const QString& text)
{
    return marrow::parseFormInteger(text.toStdString());
}
