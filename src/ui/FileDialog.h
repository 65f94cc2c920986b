#pragma once
// The open and save dialogs behind one interface, so that tests can answer them and
// check how they were asked.

#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
class QWidget;

enum class FileDialogMode { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    QString title;
    QString directory;      // where the dialog starts; empty: the dialog's own default
    QString fileName;       // preset name; a full path also chooses the folder
    QStringList nameFilters;
    QString defaultSuffix;  // without the dot; appended to a typed name that has none
};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // The name the user confirmed, or nothing when they cancelled.
    [[nodiscard]] virtual std::optional<QString> run(QWidget* parent, const FileDialogRequest& request) = 0;
};

// The application's dialog: QFileDialog, which confirms before replacing a file.
class QtFileDialog final : public FileDialog {
public:
    [[nodiscard]] std::optional<QString> run(QWidget* parent, const FileDialogRequest& request) override;
    // Sets a dialog up for a request (kept apart so that the setup can be checked).
    static void configure(QFileDialog& dialog, const FileDialogRequest& request);
};
