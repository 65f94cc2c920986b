#include "GameInstall.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace marrow {

namespace {

// A system.reg larger than this is not read at all.
constexpr std::uintmax_t kMaxSystemRegSize = 256u * 1024 * 1024;
constexpr std::string_view kWow64KeyPrefix = "Software\\Wow6432Node\\";

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads up to four hex digits at text[at]; returns how many there were.
std::size_t hexDigits(std::string_view text, std::size_t at, std::uint32_t& code)
{
    code = 0;
    std::size_t digits = 0;
    while (digits < 4 && at + digits < text.size() && hexValue(text[at + digits]) >= 0) {
        code = code * 16 + static_cast<std::uint32_t>(hexValue(text[at + digits]));
        ++digits;
    }
    return digits;
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The text of a hex value's bytes ("43,00,3a,00"). The string types (1, 2 and 7) hold
// UTF-16LE, which is decoded; any other type's bytes are taken as they are. The text
// ends at its first NUL. nullopt when the list is malformed.
std::optional<std::string> hexValueText(std::string_view list, bool utf16)
{
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < list.size()) {
        if (list[i] == ',' || list[i] == ' ' || list[i] == '\t') {
            ++i;
            continue;
        }
        if (i + 1 >= list.size() || hexValue(list[i]) < 0 || hexValue(list[i + 1]) < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hexValue(list[i]) * 16 + hexValue(list[i + 1])));
        i += 2;
        // Past the registry's buffer the rest cannot matter but for being too long.
        if (bytes.size() > 4 * kInstallPathBufferSize)
            break;
    }
    std::string text;
    if (!utf16) {
        for (const std::uint8_t b : bytes) {
            if (b == 0)
                break;
            text += static_cast<char>(b);
        }
        return text;
    }
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        std::uint32_t code = bytes[at] | (std::uint32_t(bytes[at + 1]) << 8);
        if (code == 0)
            break;
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size()) {
            const std::uint32_t low = bytes[at + 2] | (std::uint32_t(bytes[at + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        appendUtf8(text, code);
    }
    return text;
}

// Characters of UTF-8 text, counting each sequence once.
std::size_t characterCount(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; }));
}

// Decodes the escaped text of a system.reg string that starts at text[0] (just after
// its opening quote) and ends at the first unescaped quote closer. Wine writes "\\"
// and "\"" for those two characters and "\x" with up to four hex digits for a character
// outside ASCII; any other escaped character stands for itself. Decoding stops once
// more than maxChars characters were decoded; the result then has maxChars + 1 of them.
// nullopt when the closing quote is missing.
struct Decoded {
    std::string text;
    std::size_t characters = 0;
    std::size_t consumed = 0;  // bytes of text up to and including the closing quote
};

std::optional<Decoded> decodeQuoted(std::string_view text, std::size_t maxChars)
{
    Decoded d;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            d.consumed = i + 1;
            return d;
        }
        if (d.characters > maxChars) {
            // Too long already: only look for the closing quote.
            i += (c == '\\') ? 2 : 1;
            continue;
        }
        if (c != '\\') {
            d.text += c;
            ++d.characters;
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        const char escaped = text[i + 1];
        i += 2;
        if (escaped == 'x') {
            std::uint32_t code = 0;
            const std::size_t digits = hexDigits(text, i, code);
            i += digits;
            // A high surrogate followed by an escaped low one is one character.
            std::uint32_t low = 0;
            if (code >= 0xD800 && code <= 0xDBFF && text.substr(i).starts_with("\\x")) {
                const std::size_t lowDigits = hexDigits(text, i + 2, low);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 2 + lowDigits;
                }
            }
            if (digits == 0)
                d.text += 'x';
            else
                appendUtf8(d.text, code);
        } else if (escaped == '0') {
            // Wine writes a NUL inside a value this way; the text ends there.
            d.text += '\0';
        } else {
            d.text += escaped;
        }
        ++d.characters;
    }
    return std::nullopt;
}

// The key path of a "[path] time" line, unescaped; nullopt when the line is no key line.
std::optional<std::string> keyOfLine(std::string_view line)
{
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    std::string key;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ']')
            return key;
        if (c == '\\') {
            if (++i >= line.size())
                return std::nullopt;
            key += line[i];
        } else {
            key += c;
        }
    }
    return std::nullopt;
}

// The Install_Path value of a value line of the game's key. nullopt when the line names
// another value, holds no string value, or the value does not fit the buffer.
enum class ValueLine { Other, Found, TooLong };
ValueLine installPathOfLine(std::string_view line, std::string& value)
{
    if (line.empty() || line.front() != '"')
        return ValueLine::Other;
    // Value names are short; a long one is not the one looked for.
    const auto name = decodeQuoted(line.substr(1), kInstallPathValue.size());
    if (!name || !equalsIgnoringCase(name->text, kInstallPathValue))
        return ValueLine::Other;
    std::string_view rest = line.substr(1 + name->consumed);
    if (rest.empty() || rest.front() != '=')
        return ValueLine::Other;
    rest.remove_prefix(1);
    const std::size_t maxChars = kInstallPathBufferSize - 1;  // and its terminating zero
    // The value's type is ignored, as the game's lookup ignores it: "str(n):" and
    // "hex(n):" values are read as text too.
    if (rest.starts_with("hex")) {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            return ValueLine::Other;
        const std::string_view type = rest.substr(0, colon);
        const bool utf16 = type == "hex(1)" || type == "hex(2)" || type == "hex(7)";
        const auto text = hexValueText(rest.substr(colon + 1), utf16);
        if (!text)
            return ValueLine::Other;
        // An 8-bit value fills the buffer byte by byte, whatever the bytes would read as.
        if ((utf16 ? characterCount(*text) : text->size()) > maxChars)
            return ValueLine::TooLong;
        value = *text;
        return ValueLine::Found;
    }
    if (rest.starts_with("str(")) {
        const std::size_t colon = rest.find("):");
        if (colon == std::string_view::npos)
            return ValueLine::Other;
        rest.remove_prefix(colon + 2);
    }
    if (rest.empty() || rest.front() != '"')
        return ValueLine::Other;
    const auto decoded = decodeQuoted(rest.substr(1), maxChars);
    if (!decoded)
        return ValueLine::Other;
    if (decoded->characters > maxChars)
        return ValueLine::TooLong;
    // The value is read as a NUL-terminated text.
    value = decoded->text.substr(0, decoded->text.find('\0'));
    return ValueLine::Found;
}

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

bool isDirectory(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::optional<std::string> readSmallFile(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxSystemRegSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The game's folder as the registry of one Wine prefix records it, when it exists. The
// direct key is tried first, then the 32-bit view: a 32-bit game installed on a 64-bit
// prefix is recorded in the latter, and a stale direct key must not hide it.
std::optional<fs::path> installFolderInWinePrefix(const fs::path& prefix)
{
    const auto text = readSmallFile(prefix / "system.reg");
    if (!text)
        return std::nullopt;
    for (const std::string& windowsPath : readInstallPathsFromSystemReg(*text)) {
        auto folder = mapWindowsPath(prefix, windowsPath);
        if (folder && isDirectory(*folder))
            return folder;
    }
    return std::nullopt;
}

// Where Steam keeps itself: the native installation (two names for it) and the Flatpak one.
std::vector<fs::path> steamRoots(const fs::path& home)
{
    return {home / ".steam" / "steam", home / ".local" / "share" / "Steam",
            home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam"};
}

// The library folders that Steam's libraryfolders.vdf lists: a "path" value in each
// numbered entry, or, in the older form, the numbered value itself.
std::vector<fs::path> steamLibraries(const fs::path& steamRoot)
{
    std::vector<fs::path> libraries{steamRoot};
    const auto text = readSmallFile(steamRoot / "steamapps" / "libraryfolders.vdf");
    if (!text)
        return libraries;
    std::vector<std::string> tokens;  // quoted strings; "{" and "}" as themselves
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == '{' || c == '}') {
            tokens.emplace_back(1, c);
        } else if (c == '"') {
            std::string token;
            for (++i; i < text->size() && (*text)[i] != '"'; ++i) {
                if ((*text)[i] == '\\' && i + 1 < text->size())
                    ++i;
                token += (*text)[i];
            }
            tokens.push_back(std::move(token));
        }
    }
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string& key = tokens[i];
        const std::string& value = tokens[i + 1];
        const bool numbered = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
        if ((equalsIgnoringCase(key, "path") || numbered) && !value.empty() && value != "{" && value != "}") {
            libraries.emplace_back(value);
            ++i;
        }
    }
    return libraries;
}

// The Wine prefixes of Steam's compatibility layer in every library, each once, in a
// stable order.
std::vector<fs::path> steamWinePrefixes(const fs::path& home)
{
    std::vector<fs::path> prefixes;
    std::set<fs::path> seenLibraries;
    std::set<fs::path> seen;
    for (const fs::path& root : steamRoots(home)) {
        for (const fs::path& library : steamLibraries(root)) {
            std::error_code ec;
            const fs::path canonicalLibrary = fs::canonical(library, ec);
            if (ec || !seenLibraries.insert(canonicalLibrary).second)
                continue;
            fs::directory_iterator it(library / "steamapps" / "compatdata", ec);
            if (ec)
                continue;
            std::vector<fs::path> found;
            for (const fs::directory_iterator end; it != end; it.increment(ec)) {
                if (ec)
                    break;
                const fs::path prefix = it->path() / "pfx";
                if (!isDirectory(prefix))
                    continue;
                std::error_code canonicalError;
                const fs::path canonical = fs::canonical(prefix, canonicalError);
                if (!canonicalError && seen.insert(canonical).second)
                    found.push_back(prefix);
            }
            std::sort(found.begin(), found.end());
            prefixes.insert(prefixes.end(), found.begin(), found.end());
        }
    }
    return prefixes;
}

std::optional<fs::path> defaultWinePrefix()
{
    if (const auto prefix = environment("WINEPREFIX"))
        return fs::path(*prefix);
    if (const auto home = environment("HOME"))
        return fs::path(*home) / ".wine";
    return std::nullopt;
}

#ifdef _WIN32
std::optional<fs::path> installFolderFromRegistry()
{
    const std::string key(kGameRegistryKey);
    const std::string valueName(kInstallPathValue);
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    char buffer[kInstallPathBufferSize] = {};
    DWORD size = sizeof(buffer);
    const LONG status = RegQueryValueExA(handle, valueName.c_str(), nullptr, nullptr,
                                         reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // The value is taken as a NUL-terminated text inside the buffer.
    const std::size_t stored = std::min<std::size_t>(size, sizeof(buffer));
    const std::size_t length = static_cast<std::size_t>(std::find(buffer, buffer + stored, '\0') - buffer);
    if (length >= sizeof(buffer))
        return std::nullopt;
    return fs::path(std::string(buffer, length));
}
#endif

} // namespace

std::vector<std::string> readInstallPathsFromSystemReg(std::string_view systemRegText)
{
    const std::string directKey(kGameRegistryKey);
    const std::string wowKey = std::string(kWow64KeyPrefix) + std::string(kGameRegistryKey.substr(std::string_view("Software\\").size()));

    enum class Section { Other, Direct, Wow64 };
    Section section = Section::Other;
    std::optional<std::string> direct;
    std::optional<std::string> wow64;

    std::size_t start = 0;
    const auto nextLine = [&] {
        std::size_t stop = systemRegText.find('\n', start);
        if (stop == std::string_view::npos)
            stop = systemRegText.size();
        std::string_view line = systemRegText.substr(start, stop - start);
        start = stop + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    };
    std::string joined;
    while (start < systemRegText.size()) {
        std::string_view line = nextLine();

        if (const auto key = keyOfLine(line)) {
            section = equalsIgnoringCase(*key, directKey) ? Section::Direct
                : equalsIgnoringCase(*key, wowKey)        ? Section::Wow64
                                                          : Section::Other;
            continue;
        }
        if (section == Section::Other)
            continue;
        auto& slot = section == Section::Direct ? direct : wow64;
        if (slot)
            continue;  // the first Install_Path of a key stands
        // A hex value goes on over lines that end with a backslash.
        if (line.ends_with('\\') && line.find("=hex") != std::string_view::npos) {
            joined.assign(line.substr(0, line.size() - 1));
            while (start < systemRegText.size() && joined.size() < 16 * kInstallPathBufferSize) {
                std::string_view more = nextLine();
                more.remove_prefix(std::min(more.find_first_not_of(" \t"), more.size()));
                const bool goesOn = more.ends_with('\\');
                joined.append(goesOn ? more.substr(0, more.size() - 1) : more);
                if (!goesOn)
                    break;
            }
            line = joined;
        }
        std::string value;
        if (installPathOfLine(line, value) == ValueLine::Found)
            slot = std::move(value);
    }
    std::vector<std::string> paths;
    if (direct)
        paths.push_back(std::move(*direct));
    if (wow64)
        paths.push_back(std::move(*wow64));
    return paths;
}

std::optional<std::string> readInstallPathFromSystemReg(std::string_view systemRegText)
{
    auto paths = readInstallPathsFromSystemReg(systemRegText);
    if (paths.empty())
        return std::nullopt;
    return std::move(paths.front());
}

std::optional<fs::path> findEntryIgnoringCase(const fs::path& dir, std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::error_code ec;
    const fs::path exact = dir / std::string(name);
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec)
        return exact;

    std::optional<fs::path> best;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return std::nullopt;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string entry = it->path().filename().string();
        if (equalsIgnoringCase(entry, name) && (!best || it->path() < *best))
            best = it->path();
    }
    return best;
}

std::optional<fs::path> mapWindowsPath(const fs::path& winePrefix, std::string_view windowsPath)
{
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || lowerAscii(windowsPath[0]) < 'a'
        || lowerAscii(windowsPath[0]) > 'z')
        return std::nullopt;
    const std::string drive{lowerAscii(windowsPath[0]), ':'};
    const auto driveLink = findEntryIgnoringCase(winePrefix / "dosdevices", drive);
    if (!driveLink)
        return std::nullopt;
    std::error_code ec;
    fs::path folder = fs::canonical(*driveLink, ec);
    if (ec || !isDirectory(folder))
        return std::nullopt;

    std::string_view rest = windowsPath.substr(2);
    while (!rest.empty()) {
        const std::size_t separator = rest.find_first_of("\\/");
        const std::string_view component = rest.substr(0, separator);
        rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 1);
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            folder = folder.parent_path();
            continue;
        }
        const auto entry = findEntryIgnoringCase(folder, component);
        if (!entry)
            return std::nullopt;
        folder = *entry;
    }
    return folder;
}

std::optional<fs::path> findGameInstallFolder()
{
    if (const auto dir = environment("MARROW_GAME_DIR"); dir && isDirectory(*dir))
        return fs::path(*dir);

    const auto home = environment("HOME");
    if (const auto winePrefix = defaultWinePrefix()) {
        if (auto folder = installFolderInWinePrefix(*winePrefix))
            return folder;
    }

    if (home) {
        for (const auto& prefix : steamWinePrefixes(*home)) {
            if (auto folder = installFolderInWinePrefix(prefix))
                return folder;
        }
    }

#ifdef _WIN32
    // As the game's own lookup: whether the folder exists is found out by using it.
    if (auto folder = installFolderFromRegistry())
        return folder;
#endif
    return std::nullopt;
}

std::string describeGameInstallLookup()
{
    std::string text = "Marrow looked for the game's folder in: MARROW_GAME_DIR";
    text += environment("MARROW_GAME_DIR") ? " (not a folder)" : " (not set)";
    if (const auto prefix = defaultWinePrefix())
        text += "; the Wine registry " + (*prefix / "system.reg").string();
    if (const auto home = environment("HOME")) {
        text += "; the Wine prefixes of Steam's libraries under";
        const auto roots = steamRoots(fs::path(*home));
        for (std::size_t i = 0; i < roots.size(); ++i)
            text += (i == 0 ? " " : ", ") + roots[i].string();
    }
#ifdef _WIN32
    text += "; the registry";
#endif
    text += ". Set MARROW_GAME_DIR to the game's folder to name it directly.";
    return text;
}

} // namespace marrow
