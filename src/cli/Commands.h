#pragma once
// The subcommands of marrow-cli. Each returns the process's exit code:
// 0 success, 1 a file refused, unreadable or not writable, 2 bad arguments, 3 (check)
// copies that disagree.

#include <string>
#include <vector>

namespace marrow::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDisagreement = 3;  // check: some copies of a fact disagree

// arguments: the program as called, then the command's own arguments.
int runInfo(const std::vector<std::string>& arguments);
int runEdit(const std::vector<std::string>& arguments);
int runMap(const std::vector<std::string>& arguments);
int runList(const std::vector<std::string>& arguments);
int runCheck(const std::vector<std::string>& arguments);

} // namespace marrow::cli
