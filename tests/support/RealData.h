#pragma once
// The real files the game wrote, read from the shared folder (MARROW_REALDATA_DIR, set by
// the test target); tests skip what is absent.

#include "SaveBuilder.h"
#include "savefile/ImageFile.h"

#include <array>
#include <filesystem>
#include <string>

namespace marrow::test {

// Every real save of the later generation, the compressed contest save first.
inline constexpr std::array<const char*, 7> kRealLaterSaves = {
    "contest-a-turn238.dcl.sav",    "later-format-save.sav", "later-gen-large-map.sav", "later-gen-subversion8.sav",
    "later-gen-turn120-colony.sav", "later-gen-turn289.sav", "later-gen-turn594-victory.sav"};

// The file's bytes as stored; empty when the shared folder does not hold it.
inline ByteVector readRealFile(const char* name)
{
    const std::filesystem::path path = std::filesystem::path(MARROW_REALDATA_DIR) / name;
    if (!std::filesystem::exists(path))
        return {};
    const FileImage image = readFileImage(path);
    return ByteVector(image.view().begin(), image.view().end());
}

// A test name made of a file name: "later-gen-turn289.sav" -> "later_gen_turn289".
inline std::string realFileTestName(std::string name)
{
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

} // namespace marrow::test
