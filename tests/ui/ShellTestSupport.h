#pragma once
// Fixtures for the application shell's tests: an editor started in a private folder,
// with a prompter and a file dialog that answer from a script and remember what they
// were asked.

#include "FileDialog.h"
#include "PrompterTestSupport.h"
#include "support/SaveBuilder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

class CChildFrame;
class CDocManagerEx;
class CGameWindow;
class CMainFrame;
class CMarrowApp;
class MarrowDocument;

namespace shelltest {

using uitest::Prompt;
using uitest::ScriptedPrompter;

class ScriptedFileDialog final : public FileDialog {
public:
    std::optional<QString> run(QWidget* parent, const FileDialogRequest& request) override;

    // Names to confirm, in order; nullopt or running out means Cancel.
    std::deque<std::optional<QString>> answers;
    QList<FileDialogRequest> requests;
};

// One editor with its own settings, files and socket for later starts.
class Shell {
public:
    Shell();
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the start-up; files as named on the command line.
    void start(const QStringList& files = {});
    // Ends the editor as the process end would (without the Exit command's questions).
    void stop();

    [[nodiscard]] CMarrowApp& app() const { return *app_; }
    [[nodiscard]] CMainFrame& frame() const;
    [[nodiscard]] CDocManagerEx& documents() const;
    [[nodiscard]] QList<MarrowDocument*> openDocuments() const;
    [[nodiscard]] MarrowDocument* activeDocument() const;
    [[nodiscard]] QList<CChildFrame*> frames() const;

    // A file in the private folder.
    [[nodiscard]] QString path(const QString& name) const;
    QString writeFile(const QString& name, const marrow::test::ByteVector& bytes) const;
    // The builder's standard save under name.
    QString writeStandardSave(const QString& name) const;

    [[nodiscard]] QString instanceName() const;

    ScriptedPrompter prompter;
    ScriptedFileDialog fileDialog;
    QTemporaryDir folder;

private:
    std::unique_ptr<CMarrowApp> app_;
};

// Empties the settings store of the application (isolated per test executable).
void clearSettings();
// A later start of the program handing files over, run beside this thread's event loop,
// which is where the editor answers.
[[nodiscard]] bool handOverFromAnotherStart(const QString& name, const QStringList& files, int timeoutMs = 3000);
// Lets closed windows and their documents be destroyed.
void settle();
[[nodiscard]] QByteArray fileBytes(const QString& path);

// View > Game: the active save's game window; nullptr unless exactly one is open.
[[nodiscard]] CGameWindow* openGameWindow(Shell& shell);
// Starts the editor with the save at path open and opens its game window; nullptr where
// either does not open.
[[nodiscard]] CGameWindow* startWithGameWindow(Shell& shell, const QString& path);
// A save whose game can be neither changed nor listed in full: an early save (early), or
// else a later save cut short.
QString writeEarlyOrCutSave(const Shell& shell, bool early);

// Writes beyond `bytes` fail with "file too large" (EFBIG) while this lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long previous_;
};

} // namespace shelltest
