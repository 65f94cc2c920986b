#pragma once
// Owns the open documents and their child windows, runs the file dialog, and carries
// out the file commands with their questions and messages. Only this class creates or
// destroys a document or a child window.

#include "CMarrowView.h"
#include "FileDialog.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class CChildFrame;
class MarrowDocument;
class Prompter;
class QMdiArea;
class QWidget;
class RecentFileList;

class CDocManagerEx : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFilter = "Marro Files (*.sav)";
    static constexpr const char* kDefaultSuffix = "sav";

    CDocManagerEx(Prompter& prompter, FileDialog& fileDialog, RecentFileList& recentFiles, QObject* parent = nullptr);
    ~CDocManagerEx() override;

    // The one prompter, for the windows that ask questions of their own.
    [[nodiscard]] Prompter& prompter() const noexcept { return prompter_; }
    // Where the file dialogs start; empty: the dialog's own default.
    void setSavesDir(const QString& dir) { savesDir_ = dir; }
    // The area that holds the child windows, and the window that owns dialogs.
    void attach(QMdiArea& area, QWidget& dialogParent);

    // Runs the open or save dialog; fileName is the preset on entry and the confirmed
    // name on return. A save name without extension gets ".sav".
    [[nodiscard]] bool DoPromptFileName(QString& fileName, FileDialogMode mode);

    // Opens a file in a new child window, or activates the window that already shows it.
    // nullptr when the file could not be opened (the user has been told why).
    MarrowDocument* OpenDocumentFile(const QString& path);
    // Open: the dialog, then the file.
    void OnFileOpen();
    // Save and Save As; false when nothing was written.
    bool OnFileSave(MarrowDocument& document);
    bool OnFileSaveAs(MarrowDocument& document);
    // Close: every form commits, the question if modified, then all its windows close.
    void OnFileClose(MarrowDocument& document);
    // Another window with its own form on the document.
    void OnWindowNew(MarrowDocument& document);
    // The map of the document as a PNG file: the dialog, then the file, written safely.
    void OnFileExportMap(MarrowDocument& document);
    // File > Choose the game's folder: asks for the folder whose rules give race names,
    // keeps it in the settings for every save opened after, and opens again each open
    // save that has no names and no changes. false when the user cancelled.
    bool OnChooseGameFolder();

    // Exit: every form commits, then the question for each modified document in turn;
    // false at the first Cancel or failed save, with everything left open.
    [[nodiscard]] bool SaveAllModified();
    // Closes every window and document without asking.
    void CloseAllDocuments();

    // A child window asks before it closes by itself: its form commits, and the last
    // window of a modified document asks about saving.
    [[nodiscard]] bool canCloseFrame(CChildFrame& frame);
    // A child window has closed.
    void frameClosed(CChildFrame& frame);

    [[nodiscard]] QList<MarrowDocument*> documents() const;
    // Where the game is looked for: MARROW_GAME_DIR when set, then the folder the user
    // chose, then the game's own registration.
    [[nodiscard]] static std::optional<std::filesystem::path> findGameFolder();
    [[nodiscard]] QList<CChildFrame*> frames(const MarrowDocument& document) const;
    // The child window the user works in, and its document; nullptr without one.
    [[nodiscard]] CChildFrame* activeFrame() const;
    [[nodiscard]] MarrowDocument* activeDocument() const;

signals:
    // A document was opened, closed or renamed, or its modified state changed.
    void documentsChanged();

private:
    struct Entry;
    enum class SaveMode { Save, SaveAs };
    // Whether "Save changes?" comes only for a modified document, or also for one whose
    // form holds a refused value.
    enum class Question { WhenModified, Always };

    [[nodiscard]] Entry* find(const MarrowDocument& document) const;
    [[nodiscard]] Entry* findByPath(const QString& path) const;
    [[nodiscard]] bool saveModified(Entry& entry, Question when = Question::WhenModified);
    // Before a document closes: its forms commit what they can, and the user is asked
    // about saving. false: the document stays open.
    [[nodiscard]] bool closeQuestion(Entry& entry);
    [[nodiscard]] bool confirmUnknownBytes(Entry& entry);
    // Every form on the document commits; false when one refused a box (told: its window
    // comes forward with the box selected, and the others are not committed).
    [[nodiscard]] bool commitForms(Entry& entry, CMarrowView::Refusal refusal = CMarrowView::Refusal::Tell);
    [[nodiscard]] bool save(Entry& entry, SaveMode mode);
    [[nodiscard]] bool write(Entry& entry, const QString& path);
    // The target's folder takes no new file: Save As into another one, if the user wants.
    [[nodiscard]] bool offerAnotherFolder(Entry& entry, const QString& target, const QString& folder);
    CChildFrame* createFrame(Entry& entry);
    void activate(CChildFrame& frame);
    void updateTitles(Entry& entry);
    void retire(Entry& entry, CChildFrame& lastFrame);
    void showMessage(const QString& text);

    Prompter& prompter_;
    FileDialog& fileDialog_;
    RecentFileList& recentFiles_;
    QPointer<QMdiArea> area_;
    QPointer<QWidget> dialogParent_;
    QString savesDir_;
    std::vector<std::unique_ptr<Entry>> entries_;
    // Documents whose last window has closed but is not destroyed yet: its form still
    // refers to them until then.
    std::vector<std::unique_ptr<MarrowDocument>> retired_;
};
