/*
 * Wraps decodeName for Qt callers, as QString or as UTF-8.
 */
#include "RaceNameText.h"

#include "NameDecoding.h"

#include <string>

namespace marrow {

QString raceNameText(std::string_view stored, NameEncoding encoding)
{
    // fromStdString expects UTF-8, which decodeName returns.
    return QString::fromStdString(decodeName(stored, encoding));
}

std::string raceNameUtf8(std::string_view stored, NameEncoding encoding)
{
    return decodeName(stored, encoding);
}

} // namespace marrow
