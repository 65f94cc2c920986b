#pragma once
// The subcommands of marrow-cli. Each returns the process's exit code:
// 0 success, 1 a file refused, unreadable or not writable, 2 bad arguments.

#include <QStringList>

namespace marrow::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsage = 2;

int runInfo(const QStringList& arguments);
int runEdit(const QStringList& arguments);
int runMap(const QStringList& arguments);

} // namespace marrow::cli
