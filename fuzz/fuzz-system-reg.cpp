// Any text as a Wine system.reg: the lookup of the game's installation folder must stay
// inside the text and never hand back a value longer than the registry buffer allows.

#include "FuzzSupport.h"
#include "rules/GameInstall.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = marrow::readInstallPathFromSystemReg(text);
    if (path && path->size() >= 4 * marrow::kInstallPathBufferSize)
        marrow::fuzz::fail("an install path longer than the registry buffer was accepted");
    return 0;
}
