#pragma once
// Scratch folders and environment overrides for the rules tests.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace marrow::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "marrow-rules-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable and restores it afterwards.
class EnvOverride {
public:
    EnvOverride(const char* name, const std::optional<std::string>& value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        apply(value);
    }
    ~EnvOverride() { apply(old_); }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    void apply(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> old_;
};

// The folder of the real files the game wrote: MARROW_REALDATA_DIR from the
// environment, else the one the build names; nullopt when neither exists.
inline std::optional<std::filesystem::path> realDataDir()
{
    std::optional<std::filesystem::path> dir;
    if (const char* env = std::getenv("MARROW_REALDATA_DIR"); env != nullptr && *env != '\0')
        dir = env;
#ifdef MARROW_REALDATA_DIR
    else
        dir = MARROW_REALDATA_DIR;
#endif
    std::error_code ec;
    if (!dir || !std::filesystem::is_directory(*dir, ec))
        return std::nullopt;
    return dir;
}

} // namespace marrow::test
