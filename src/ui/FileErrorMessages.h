#pragma once
// The user-facing wording of a failed file access, by its cause.

#include "savefile/FileError.h"

#include <QString>

// The message for a file error; path is the full path of the file the user acted on.
[[nodiscard]] QString fileErrorMessage(marrow::FileFailure cause, const QString& path);
