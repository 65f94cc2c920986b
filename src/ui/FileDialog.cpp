/*
 * Turns a FileDialogRequest into a modal Qt file dialog and hands back at most one path. run
 * builds the dialog on the stack, has configure fill it in, and blocks in exec until the user
 * answers.
 */
#include "FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

void QtFileDialog::configure(QFileDialog& dialog, const FileDialogRequest& request)
{
    const bool open = request.mode != FileDialogMode::Save;
    dialog.setWindowTitle(request.title);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.mode == FileDialogMode::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    dialog.setNameFilters(request.nameFilters);
    if (!request.nameFilters.isEmpty())
        dialog.selectNameFilter(request.nameFilters.constFirst());
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    // Comes after the directory so that a full path wins: with directory /a and fileName /b/c.sav
    // the dialog opens in /b with c.sav selected. A relative name adds only its last part.
    if (!request.fileName.isEmpty()) {
        const QFileInfo preset(request.fileName);
        if (preset.isAbsolute())
            dialog.setDirectory(preset.absolutePath());
        dialog.selectFile(preset.fileName());
    }
}

std::optional<QString> QtFileDialog::run(QWidget* parent, const FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    configure(dialog, request);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.constFirst();
}
