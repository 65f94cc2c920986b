/*
 * Keeps one entry for each open document, with the windows that show it, and carries the file
 * commands from question to disk. Opening first looks for an entry on the same file, then reads,
 * connects the signals, adds the entry and creates a window. A save passes through the forms, the
 * questions, the target name and the write, in that order. Closing settles the save question
 * first; each closed window then reports to frameClosed, and the last one retires the document,
 * which lives on until that window is destroyed. attach must run before a file can be opened.
 */
#include "CDocManagerEx.h"

#include "CChildFrame.h"
#include "CMapWindow.h"
#include "CMarrowView.h"
#include "FileErrorMessages.h"
#include "MarrowDocument.h"
#include "Prompter.h"
#include "RecentFileList.h"
#include "SettingsKeys.h"
#include "rules/GameInstall.h"
#include "savefile/FileError.h"
#include "savefile/MessageSink.h"
#include "document/SaveDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace {

QString caption()
{
    return QStringLiteral("Marrow");
}

// Hands the name over as the 8-bit bytes that Qt uses for file names; write goes the other way
// with decodeName.
std::filesystem::path toFileSystemPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Works on the text of the path, so the file need not exist and links are not followed:
// "a/../b.sav" opened from /data becomes "/data/b.sav".
QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// What makes two paths the same file: the canonical path where the file exists.
QString identity(const QString& path)
{
    // canonicalFilePath follows links and is empty for a missing file. A link and its target
    // therefore count as one document, while a file deleted since is still matched by its cleaned
    // path.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? absolutePath(path) : canonical;
}

// A file that exists and that this user may not write: Save cannot replace it.
bool isReadOnlyOnDisk(const QString& path)
{
    // A missing file counts as not read-only, so a document whose file has gone gets no mark in
    // its title from here.
    const QFileInfo file(path);
    return file.exists() && !file.isWritable();
}

// Shows the first messages of the reader in a box each, as they come. A damaged file can
// bring millions, so the rest are counted, and one box after the load says how many there
// were, with every message in its details.
class PromptingSink final : public marrow::MessageSink {
public:
    static constexpr qsizetype kShownOneByOne = 5;

    PromptingSink(Prompter& prompter, QWidget* parent)
        : prompter_(prompter)
        , parent_(parent)
    {
    }
    void report(std::string_view message) override
    {
        // The text is copied out of the view, so the runs kept here do not depend on the reader's
        // buffer after the call.
        const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
        ++count_;
        // Runs of the same message are kept as one line with a count, so that memory
        // stays small however many there are.
        if (!runs_.empty() && runs_.back().first == text)
            ++runs_.back().second;
        else
            runs_.emplace_back(text, 1);
        // The count has already gone up, so messages 1 to 5 get a box and the sixth is the first
        // left to the summary.
        if (count_ <= kShownOneByOne)
            prompter_.showMessage(parent_, caption(), text, QMessageBox::Warning);
    }
    void showSummary(const QString& path)
    {
        // Up to five messages have each had their box, and nothing remains to be told. With 8, the
        // text speaks of 3 more and the details list all 8.
        if (count_ <= kShownOneByOne)
            return;
        QStringList lines;
        for (const auto& [text, repeats] : runs_)
            lines.append(repeats == 1 ? text : QStringLiteral("%1 (%2 times)").arg(text).arg(repeats));
        prompter_.showDetailedMessage(
            parent_, caption(),
            QStringLiteral("Reading %1 brought %2 more messages. The details list all %3.")
                .arg(QDir::toNativeSeparators(path))
                .arg(count_ - kShownOneByOne)
                .arg(count_),
            lines.join(u'\n'), QMessageBox::Warning);
    }

private:
    Prompter& prompter_;
    QWidget* parent_;
    qint64 count_ = 0;
    // Runs in order of arrival; only neighbours merge. The messages A, A, B, A are kept as A with
    // 2, B with 1 and A with 1.
    std::vector<std::pair<QString, qint64>> runs_;
};

} // namespace

// One open document and its windows, in the order they were created. entries_ holds it through a
// unique_ptr, so its address stays good when the vector grows, and the pointers from find hold
// until retire erases the entry.
struct CDocManagerEx::Entry {
    std::unique_ptr<MarrowDocument> document;
    QList<QPointer<CChildFrame>> frames;
    // The user agreed to lose the bytes that the reader did not understand.
    bool unknownBytesAccepted = false;

    // Returns a separate list, so a caller can close frames while it loops, although each close
    // changes the member list and the last one erases the entry.
    [[nodiscard]] QList<CChildFrame*> liveFrames() const
    {
        QList<CChildFrame*> live;
        for (const QPointer<CChildFrame>& frame : frames) {
            if (!frame.isNull())
                live.append(frame.data());
        }
        return live;
    }
};

CDocManagerEx::CDocManagerEx(Prompter& prompter, FileDialog& fileDialog, RecentFileList& recentFiles, QObject* parent)
    : QObject(parent)
    , prompter_(prompter)
    , fileDialog_(fileDialog)
    , recentFiles_(recentFiles)
{
}

// Defined here because the header only declares Entry and MarrowDocument, and the unique_ptr
// members need the complete types to delete them.
CDocManagerEx::~CDocManagerEx() = default;

void CDocManagerEx::attach(QMdiArea& area, QWidget& dialogParent)
{
    // Both are kept as QPointer and turn null when the widget is destroyed; OpenDocumentFile and
    // activeFrame test the area for that.
    area_ = &area;
    dialogParent_ = &dialogParent;
}

// fileName is written only on success. After a cancelled dialog or a refused replacement the
// caller still has its preset.
bool CDocManagerEx::DoPromptFileName(QString& fileName, FileDialogMode mode)
{
    FileDialogRequest request;
    request.mode = mode;
    request.title = mode == FileDialogMode::Open ? QStringLiteral("Open") : QStringLiteral("Save As");
    request.directory = savesDir_;
    request.fileName = fileName;
    request.nameFilters = QStringList{QString::fromLatin1(kFilter)};
    request.defaultSuffix = QString::fromLatin1(kDefaultSuffix);
    std::optional<QString> chosen = fileDialog_.run(dialogParent_, request);
    // A save goes only into a folder that exists; the dialog says so and asks again.
    while (mode == FileDialogMode::Save && chosen && !chosen->isEmpty() && !QFileInfo(absolutePath(*chosen)).dir().exists()) {
        showMessage(QStringLiteral("%1 contains an invalid path.").arg(QDir::toNativeSeparators(absolutePath(*chosen))));
        // The refused name becomes the preset, so the user can correct it instead of typing it
        // again.
        request.fileName = *chosen;
        chosen = fileDialog_.run(dialogParent_, request);
    }
    if (!chosen || chosen->isEmpty())
        return false;

    QString name = absolutePath(*chosen);
    // Any dot in the file name counts as an extension: "fort" becomes "fort.sav", while "fort.old"
    // stays as typed. The folder part is not looked at.
    if (mode == FileDialogMode::Save && !QFileInfo(name).fileName().contains(u'.')) {
        // Not every dialog appends the suffix; one that did not has not asked about
        // replacing the name that results either.
        name += u'.' + request.defaultSuffix;
        if (QFileInfo::exists(name)
            && prompter_.ask(dialogParent_, request.title,
                             QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(name)),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning)
                   != QMessageBox::Yes)
            return false;
    }
    fileName = name;
    return true;
}

// The entry joins entries_ only after the reader has accepted the file, so a failed load leaves
// the open documents and the recent files as they were. A file that is already open is not read
// again.
MarrowDocument* CDocManagerEx::OpenDocumentFile(const QString& path)
{
    if (area_.isNull() || path.isEmpty())
        return nullptr;
    const QString absolute = absolutePath(path);
    if (Entry* open = findByPath(absolute)) {
        const QList<CChildFrame*> live = open->liveFrames();
        if (!live.isEmpty())
            activate(*live.constFirst());
        return open->document.get();
    }

    auto entry = std::make_unique<Entry>();
    entry->document = std::make_unique<MarrowDocument>();
    PromptingSink sink(prompter_, dialogParent_);
    bool accepted = false;
    QString failure;
    // Set before OpenFile, because names are read while the save opens.
    entry->document->doc().SetInstallFolderFinder(&CDocManagerEx::findGameFolder);
    try {
        accepted = entry->document->doc().OpenFile(toFileSystemPath(absolute), sink);
    } catch (const marrow::FileError& error) {
        // A FileError carries a cause that selects the text. Another std::exception gets the
        // general message below.
        failure = fileErrorMessage(error.cause(), absolute);
    } catch (const std::exception&) {
        failure = QStringLiteral("Failed to open document.");
    }
    // Shown after a failed load too, and before the failure itself, so the reader's messages come
    // in the order they arose.
    sink.showSummary(absolute);
    if (!failure.isEmpty()) {
        showMessage(failure);
        prompter_.showMessage(nullptr, QStringLiteral("Vell Editor"),
                              QStringLiteral("ERROR: Invalid File: %1.").arg(QDir::toNativeSeparators(absolute)),
                              QMessageBox::Warning);
        return nullptr;
    }
    if (!accepted)
        return nullptr;  // the reader has said why, once

    // The reference survives the move of entry further down: the document itself stays at its
    // place on the heap.
    MarrowDocument& document = *entry->document;
    // The path is set before the signals are connected, so that no refresh runs for a document
    // that is not in entries_ yet.
    document.setPath(absolute);
    // Holds the document and not its entry, which is looked up at each signal. retire disconnects
    // these before the document leaves entries_.
    auto refresh = [this, &document]() {
        if (Entry* changed = find(document))
            updateTitles(*changed);
        emit documentsChanged();
    };
    connect(&document, &MarrowDocument::modifiedChanged, this, refresh);
    connect(&document, &MarrowDocument::pathChanged, this, refresh);
    // The entry must be listed before its window is made: activating the window can lead to
    // activeFrame, which finds the document through entries_.
    Entry& added = *entries_.emplace_back(std::move(entry));
    recentFiles_.add(absolute);
    createFrame(added);
    emit documentsChanged();
    return &document;
}

void CDocManagerEx::OnFileOpen()
{
    QString name;
    if (DoPromptFileName(name, FileDialogMode::Open))
        OpenDocumentFile(name);
}

void CDocManagerEx::OnFileExportMap(MarrowDocument& document)
{
    QString why;
    // The image is made before the dialog opens, so a document that gives none is refused with its
    // reason before the user has picked a name.
    const QImage image = CMapWindow::exportImage(document, why);
    if (image.isNull()) {
        showMessage(why);
        return;
    }
    const QFileInfo save(document.path());
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = QStringLiteral("Export Map");
    // Proposes the save's own folder and drops only the last extension: "fort.old.sav" gives
    // "fort.old.png".
    request.fileName = save.dir().filePath(save.completeBaseName() + QStringLiteral(".png"));
    request.nameFilters = QStringList{QStringLiteral("PNG Images (*.png)")};
    request.defaultSuffix = QStringLiteral("png");
    const std::optional<QString> chosen = fileDialog_.run(dialogParent_, request);
    if (!chosen || chosen->isEmpty())
        return;
    QString name = absolutePath(*chosen);
    if (!QFileInfo(name).fileName().contains(u'.'))
        name += QStringLiteral(".png");
    // Written beside the target and renamed over it once complete.
    QSaveFile file(name);
    // The three steps run in order and stop at the first failure. Without commit, QSaveFile
    // discards its temporary file, and an image already at the target stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        showMessage(QStringLiteral("The map could not be written to %1.\n%2").arg(QDir::toNativeSeparators(name), file.errorString()));
}

bool CDocManagerEx::OnFileSave(MarrowDocument& document)
{
    Entry* entry = find(document);
    return entry != nullptr && save(*entry, SaveMode::Save);
}

bool CDocManagerEx::OnFileSaveAs(MarrowDocument& document)
{
    Entry* entry = find(document);
    return entry != nullptr && save(*entry, SaveMode::SaveAs);
}

void CDocManagerEx::OnFileClose(MarrowDocument& document)
{
    Entry* entry = find(document);
    if (entry == nullptr)
        return;
    // A gold or turn typed and not yet taken would otherwise be dropped without a question.
    if (!closeQuestion(*entry))
        return;
    // The question is settled, so the frames skip canCloseFrame. Closing the last one erases the
    // entry, which must not be used after this loop.
    for (CChildFrame* frame : entry->liveFrames())
        frame->closeWithoutAsking();
}

void CDocManagerEx::OnWindowNew(MarrowDocument& document)
{
    if (Entry* entry = find(document)) {
        createFrame(*entry);
        emit documentsChanged();
    }
}

std::optional<std::filesystem::path> CDocManagerEx::findGameFolder()
{
    // While the variable holds a value, the stored choice is passed over. A variable that is set
    // but empty counts as not set.
    if (!qEnvironmentVariableIsEmpty("MARROW_GAME_DIR"))
        return marrow::findGameInstallFolder();
    const QString chosen = QSettings().value(settings::kGameFolderKey).toString();
    // A stored folder that no longer exists is skipped without a message, and the general search
    // below takes over.
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        return toFileSystemPath(chosen);
    return marrow::findGameInstallFolder();
}

bool CDocManagerEx::OnChooseGameFolder()
{
    FileDialogRequest request;
    request.mode = FileDialogMode::Folder;
    request.title = QStringLiteral("Choose the Game's Folder");
    request.directory = QSettings().value(settings::kGameFolderKey).toString();
    const std::optional<QString> chosen = fileDialog_.run(dialogParent_, request);
    if (!chosen || chosen->isEmpty())
        return false;
    // Stored before any save opens again, since OpenDocumentFile gets at the new folder through
    // findGameFolder, which reads this setting.
    QSettings().setValue(settings::kGameFolderKey, absolutePath(*chosen));

    // Names are read when a save opens: a save without them and without changes opens again.
    QStringList reopen;
    // Paths are collected, not pointers: closing a save retires its document, and opening it makes
    // a new one.
    for (MarrowDocument* document : documents()) {
        const auto* names = document->doc().RaceNames();
        if ((names == nullptr || names->empty()) && !document->isModified())
            reopen.append(document->path());
    }
    for (const QString& path : std::as_const(reopen)) {
        // The windows must close first. While the entry stands, OpenDocumentFile would merely
        // bring the save forward; frameClosed removes the entry during close, so the file is read
        // anew.
        if (Entry* entry = findByPath(path))
            for (CChildFrame* frame : entry->liveFrames())
                frame->closeWithoutAsking();
        OpenDocumentFile(path);
    }
    return true;
}

bool CDocManagerEx::SaveAllModified()
{
    // The pointers are weak and each entry is looked up again, so a document that goes away while
    // an earlier question is open is skipped.
    QList<QPointer<MarrowDocument>> snapshot;
    for (MarrowDocument* document : documents())
        snapshot.append(document);
    for (const QPointer<MarrowDocument>& document : snapshot) {
        Entry* entry = document.isNull() ? nullptr : find(*document);
        if (entry == nullptr)
            continue;
        // Nothing closes here. If the third document is cancelled, the first two stay open as
        // well, though any answered with Yes are already written.
        if (!closeQuestion(*entry))
            return false;
    }
    return true;
}

void CDocManagerEx::CloseAllDocuments()
{
    // Collected over all entries first, because closing a document's last window erases its entry
    // and would break a loop running over entries_.
    QList<QPointer<CChildFrame>> all;
    for (const auto& entry : entries_) {
        for (CChildFrame* frame : entry->liveFrames())
            all.append(frame);
    }
    for (const QPointer<CChildFrame>& frame : all) {
        if (!frame.isNull())
            frame->closeWithoutAsking();
    }
}

bool CDocManagerEx::canCloseFrame(CChildFrame& frame)
{
    Entry* entry = find(frame.document());
    if (entry == nullptr)
        return true;
    // Silent, since a refusal does not hold up the closing; it matters below when this is the
    // document's last window.
    const bool refused = frame.view().CommitForm(CMarrowView::Refusal::Silent) == CMarrowView::CommitResult::Refused;
    // Another window keeps the document open: what this one held typed goes with it.
    if (entry->liveFrames().size() > 1)
        return true;
    // A refused value never reached the document, which may therefore count as unmodified. Always
    // makes the question come even so.
    return saveModified(*entry, refused ? Question::Always : Question::WhenModified);
}

void CDocManagerEx::frameClosed(CChildFrame& frame)
{
    Entry* entry = find(frame.document());
    if (entry == nullptr)
        return;
    // The frame is still alive inside its close event, so its pointer is not null yet and has to
    // be matched by address.
    entry->frames.removeIf([&frame](const QPointer<CChildFrame>& f) { return f.isNull() || f.data() == &frame; });
    // retire erases the entry, so nothing after this branch may touch it.
    if (entry->frames.isEmpty())
        retire(*entry, frame);
    else
        updateTitles(*entry);
    emit documentsChanged();
}

QList<MarrowDocument*> CDocManagerEx::documents() const
{
    QList<MarrowDocument*> list;
    for (const auto& entry : entries_)
        list.append(entry->document.get());
    return list;
}

QList<CChildFrame*> CDocManagerEx::frames(const MarrowDocument& document) const
{
    const Entry* entry = find(document);
    return entry == nullptr ? QList<CChildFrame*>{} : entry->liveFrames();
}

CChildFrame* CDocManagerEx::activeFrame() const
{
    if (area_.isNull())
        return nullptr;
    // currentSubWindow still gives the window while a dialog outside the area is active, when
    // activeSubWindow can be null.
    auto* frame = qobject_cast<CChildFrame*>(area_->currentSubWindow());
    if (frame == nullptr)
        return nullptr;
    const Entry* entry = find(frame->document());
    // A closed frame can stay in the area until it is deleted. It has left its entry by then, so
    // it no longer counts as active.
    return entry != nullptr && entry->liveFrames().contains(frame) ? frame : nullptr;
}

MarrowDocument* CDocManagerEx::activeDocument() const
{
    CChildFrame* frame = activeFrame();
    return frame == nullptr ? nullptr : &frame->document();
}

// Compares addresses, so a retired document is not found, and callers treat nullptr as a document
// that is already closed.
CDocManagerEx::Entry* CDocManagerEx::find(const MarrowDocument& document) const
{
    for (const auto& entry : entries_) {
        if (entry->document.get() == &document)
            return entry.get();
    }
    return nullptr;
}

// Identities are worked out at each call, so files that were created, linked or deleted meanwhile
// are compared as they are now.
CDocManagerEx::Entry* CDocManagerEx::findByPath(const QString& path) const
{
    const QString wanted = identity(path);
    for (const auto& entry : entries_) {
        if (identity(entry->document->path()) == wanted)
            return entry.get();
    }
    return nullptr;
}

bool CDocManagerEx::closeQuestion(Entry& entry)
{
    // A box holding a refused value stops a save, never a discard: the question comes,
    // and only "Yes" meets the refusal (in the save).
    const bool committed = commitForms(entry, CMarrowView::Refusal::Silent);
    return saveModified(entry, committed ? Question::WhenModified : Question::Always);
}

// true means that the caller may go on: there was nothing to ask, the save succeeded, or the user
// gave the changes up.
bool CDocManagerEx::saveModified(Entry& entry, Question when)
{
    MarrowDocument& document = *entry.document;
    if (!document.isModified() && when == Question::WhenModified)
        return true;
    switch (prompter_.ask(dialogParent_, caption(), QStringLiteral("Save changes to %1?").arg(document.title()),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Warning)) {
    // Yes lets the caller go on only if the save went through. A refused value, a cancelled name
    // dialog or a failed write keeps the document open.
    case QMessageBox::Yes:
        return save(entry, SaveMode::Save);
    case QMessageBox::No:
        return true;
    // Cancel, and any other answer than Yes or No, keeps the document open.
    default:
        return false;
    }
}

// An empty question means there is nothing to lose. A Yes is remembered while the document is
// open, Save As included; a No is not, so the next save asks again.
bool CDocManagerEx::confirmUnknownBytes(Entry& entry)
{
    const std::string question = marrow::lossQuestion(entry.document->doc());
    if (question.empty() || entry.unknownBytesAccepted)
        return true;
    const auto answer = prompter_.ask(dialogParent_, caption(), QString::fromStdString(question),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning);
    if (answer != QMessageBox::Yes)
        return false;
    entry.unknownBytesAccepted = true;
    return true;
}

bool CDocManagerEx::commitForms(Entry& entry, CMarrowView::Refusal refusal)
{
    bool committed = true;
    for (CChildFrame* frame : entry.liveFrames()) {
        if (frame->view().CommitForm(refusal) == CMarrowView::CommitResult::Refused) {
            if (refusal == CMarrowView::Refusal::Tell) {
                activate(*frame);
                return false;
            }
            // In silent mode the remaining forms still commit, so that their values are in the
            // document before the user is asked about saving.
            committed = false;
        }
    }
    return committed;
}

bool CDocManagerEx::save(Entry& entry, SaveMode mode)
{
    // Save is disabled for such a document; Save As is refused with the reason.
    if (entry.document->doc().IsReadOnly()) {
        showMessage(QString::fromStdString(entry.document->doc().ReadOnlyReason()));
        return false;
    }
    // Every form puts what it holds into the records before they are written, and the
    // name is asked for only once that went through.
    if (!commitForms(entry) || !confirmUnknownBytes(entry))
        return false;
    QString target = entry.document->path();
    const QFileInfo current(target);
    if (mode == SaveMode::Save && current.exists() && !current.isWritable())
        showMessage(QStringLiteral("%1 is read-only on disk, so Marrow cannot save it there. Choose a name to save a copy under.")
                        .arg(current.fileName()));
    // Only a plain Save over an existing, writable file skips the dialog. If the file was deleted
    // since it was opened, the name is asked for without the message above; the present path is
    // the preset.
    if (mode == SaveMode::SaveAs || !current.exists() || !current.isWritable()) {
        if (!DoPromptFileName(target, FileDialogMode::Save))
            return false;
    }
    return write(entry, target);
}

bool CDocManagerEx::write(Entry& entry, const QString& path)
{
    MarrowDocument& document = *entry.document;
    const QString target = absolutePath(path);
    const QFileInfo before(target);
    // Taken before the write, as it decides about the clean-up after a failure. exists() is false
    // for a link whose target is missing, so isSymLink is asked too, and such a link counts as the
    // user's own.
    const bool existed = before.exists() || before.isSymLink();

    QString failure;
    // The state written; the document is unmodified only once it is on disk.
    const marrow::History::State written = document.doc().SavedState();
    try {
        marrow::saveDocument(document.doc(), toFileSystemPath(target));
    } catch (const marrow::FileError& error) {
        // This cause leaves at once, past the failure message and the clean-up below, because the
        // user is offered another folder instead.
        if (error.cause() == marrow::FileFailure::FolderDeniesNewFiles)
            return offerAnotherFolder(entry, target, QFile::decodeName(QByteArray::fromStdString(error.path().string())));
        failure = fileErrorMessage(error.cause(), target);
    } catch (const std::exception&) {
        failure = QStringLiteral("Failed to save document.");
    }
    if (!failure.isEmpty()) {
        // A file that this save created goes; a file the user already had never does.
        if (!existed && QFileInfo::exists(target))
            QFile::remove(target);
        showMessage(failure);
        return false;
    }
    document.doc().MarkSaved(written);
    // A save in place changes neither the name nor the recent files. After Save As the document
    // takes the new path, and its pathChanged signal renews the titles.
    if (target != document.path()) {
        document.setPath(target);
        recentFiles_.add(target);
    }
    return true;
}

bool CDocManagerEx::offerAnotherFolder(Entry& entry, const QString& target, const QString& folder)
{
    // The file could be written in place, but a failure halfway would destroy it: the save
    // goes elsewhere or not at all.
    const auto answer = prompter_.ask(
        dialogParent_, caption(),
        QStringLiteral("%1 cannot be saved because the folder %2 does not allow new files, which saving needs "
                       "for a moment.\nDo you want to save it in another folder?")
            .arg(QFileInfo(target).fileName(), QDir::toNativeSeparators(absolutePath(folder))),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning);
    QString other = target;
    // write and this method call each other when the next folder refuses as well. Each round needs
    // a Yes and a chosen name, so the user can end it at either step.
    if (answer != QMessageBox::Yes || !DoPromptFileName(other, FileDialogMode::Save))
        return false;
    return write(entry, other);
}

// The order matters: the frame is listed before updateTitles numbers the windows, and the form is
// filled before fitToForm measures it. The area owns the frame as its parent; the entry holds a
// weak pointer.
CChildFrame* CDocManagerEx::createFrame(Entry& entry)
{
    auto* frame = new CChildFrame(*this, *entry.document, prompter_, area_);
    // The slot may close the very window whose form sent the signal. Delete-on-close leaves the
    // deletion to the event loop, so the form outlives its own signal.
    connect(&frame->view(), &CMarrowView::gameFolderRequested, this, &CDocManagerEx::OnChooseGameFolder);
    area_->addSubWindow(frame);
    entry.frames.append(frame);
    updateTitles(entry);
    frame->view().OnInitialUpdate();
    frame->fitToForm();
    frame->show();
    activate(*frame);
    return frame;
}

void CDocManagerEx::activate(CChildFrame& frame)
{
    // Restored first, since making a minimised window active does not open it.
    if (frame.isMinimized())
        frame.showNormal();
    area_->setActiveSubWindow(&frame);
}

void CDocManagerEx::updateTitles(Entry& entry)
{
    const QList<CChildFrame*> live = entry.liveFrames();
    const QString title = entry.document->title();
    const bool modified = entry.document->isModified();
    for (qsizetype i = 0; i < live.size(); ++i) {
        // Numbers follow the present order. When the second of three windows closes, the third
        // changes from ":3" to ":2"; a single window has no number.
        const QString number = live.size() > 1 ? QStringLiteral(":%1").arg(i + 1) : QString();
        // A save that cannot be written, or not in its place, says so where the user
        // looks for its name.
        const QString readOnly = entry.document->doc().IsReadOnly() || isReadOnlyOnDisk(entry.document->path())
            ? QStringLiteral(" (read-only)")
            : QString();
        live[i]->setWindowTitle(title + number + readOnly + QStringLiteral("[*]"));
        // Qt shows the "[*]" of the title as an asterisk while this flag is set and drops it
        // otherwise.
        live[i]->setWindowModified(modified);
    }
}

// Takes the document out of use but keeps it alive for the closing frame. The caller's entry is
// gone when this returns.
void CDocManagerEx::retire(Entry& entry, CChildFrame& lastFrame)
{
    MarrowDocument* document = entry.document.get();
    document->disconnect(this);
    // The document moves out before its entry is erased; otherwise it would be deleted with the
    // entry while the form still refers to it.
    retired_.push_back(std::move(entry.document));
    std::erase_if(entries_, [&entry](const std::unique_ptr<Entry>& e) { return e.get() == &entry; });
    // The frame is deleted later; its form refers to the document until then.
    connect(&lastFrame, &QObject::destroyed, this, [this, document]() {
        // destroyed is sent just before the frame's children are deleted, the form among them. The
        // zero timer puts the release off until the event loop runs again, when the form is gone.
        // The captured pointer is merely compared.
        QTimer::singleShot(0, this, [this, document]() {
            std::erase_if(retired_, [document](const std::unique_ptr<MarrowDocument>& d) { return d.get() == document; });
        });
    });
}

void CDocManagerEx::showMessage(const QString& text)
{
    prompter_.showMessage(dialogParent_, caption(), text, QMessageBox::Warning);
}
