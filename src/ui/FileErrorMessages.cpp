/*
 * Picks an English sentence for a failure cause and puts the path into it. The switch returns
 * directly for the causes that have their own wording; the rest break out to one general sentence
 * at the end.
 */
#include "FileErrorMessages.h"

#include <QDir>

QString fileErrorMessage(marrow::FileFailure cause, const QString& path)
{
    using marrow::FileFailure;
    // Only the shown text changes: on Windows C:/saves/a.sav reads C:\saves\a.sav, elsewhere the
    // path stays as it is.
    const QString name = QDir::toNativeSeparators(path);
    switch (cause) {
    case FileFailure::NotFound:
        return QStringLiteral("%1 was not found.").arg(name);
    case FileFailure::InvalidPath:
        return QStringLiteral("%1 contains an invalid path.").arg(name);
    case FileFailure::TooManyOpenFiles:
        return QStringLiteral("%1 could not be opened because there are too many open files.").arg(name);
    case FileFailure::AccessDenied:
    case FileFailure::ReadOnlyFileSystem:  // the user cannot write there: the same to them
    case FileFailure::NotARegularFile:     // a folder or device given as a save file
        return QStringLiteral("Access to %1 was denied.").arg(name);
    case FileFailure::DiskFull:
        return QStringLiteral("Disk full while accessing %1.").arg(name);
    case FileFailure::SharingViolation:
        return QStringLiteral("A sharing violation occurred while accessing %1.").arg(name);
    case FileFailure::LockViolation:
        return QStringLiteral("A locking violation occurred while accessing %1.").arg(name);
    case FileFailure::HardwareError:
        return QStringLiteral("A hardware I/O error was reported while accessing %1.").arg(name);
    case FileFailure::EndOfFile:
        return QStringLiteral("An attempt was made to access %1 past its end.").arg(name);
    case FileFailure::FolderDeniesNewFiles:
        return QStringLiteral("The folder %1 does not allow new files.").arg(name);
    // Named here instead of under a default label, so that a compiler can warn when a new cause
    // has no case. Such a value would still get the general message.
    case FileFailure::TooLarge:
    case FileFailure::OutOfMemory:
    case FileFailure::Unknown:
        break;
    }
    return QStringLiteral("An unknown error occurred while accessing %1.").arg(name);
}
