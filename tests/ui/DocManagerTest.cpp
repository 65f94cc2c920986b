// The file commands: opening, saving, closing and their questions and messages.

#include "CChildFrame.h"
#include "CDocManagerEx.h"
#include "CMainFrame.h"
#include "CMarrowApp.h"
#include "CMarrowView.h"
#include "FileErrorMessages.h"
#include "FormTestSupport.h"
#include "MarrowDocument.h"
#include "RecentFileList.h"
#include "SettingsKeys.h"
#include "ShellTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QSettings>
#include <QTest>

using namespace shelltest;
using Command = CMainFrame::Command;

namespace {

// The expected texts are spelled out here instead of being built with fileErrorMessage, so a
// change of wording in the program makes these tests fail.
QString accessDenied(const QString& path)
{
    return QStringLiteral("Access to %1 was denied.").arg(path);
}

QString notFound(const QString& path)
{
    return QStringLiteral("%1 was not found.").arg(path);
}

// On a failed open this text comes second, after the message that names the cause.
QString invalidFile(const QString& path)
{
    return QStringLiteral("ERROR: Invalid File: %1.").arg(path);
}

// Takes the document's title, such as a.sav, and not its full path.
QString saveChanges(const QString& name)
{
    return QStringLiteral("Save changes to %1?").arg(name);
}

// A standard save with bytes between the header and the first section that no record takes.
marrow::test::ByteVector withUnknownBytes(std::size_t count)
{
    marrow::test::ByteVector bytes = marrow::test::buildSave(marrow::test::standardSave());
    // The bytes are 0x01, below the range of ASCII letters, so no run of them can be read as a
    // section tag. The count is free because one test expects it back in a question to the user.
    bytes.insert(bytes.begin() + 10, count, std::uint8_t{0x01});
    return bytes;
}

// A change that reaches the records at once, as the retirement spin's does.
void changeRecords(MarrowDocument& document)
{
    // This goes past the form and writes straight to the record, so the modified state has to be
    // set by hand. Without it, closing would have nothing to ask about.
    document.doc().Early().RetirementYear += 1;
    document.setModified(true);
}

// A save written into the editor's folder and opened from there.
struct OpenedSave {
    // The tests unpack this struct with structured bindings as path, bytes and document, so the
    // order of the members matters to every such line.
    QString path;
    QByteArray before;  // the file as written
    MarrowDocument* document = nullptr;  // nullptr: it did not open
};

OpenedSave openFile(Shell& shell, const QString& path)
{
    // A braced list is evaluated from left to right: the bytes are read before the document is
    // opened. The snapshot therefore shows the file as it was before the program touched it.
    return {path, fileBytes(path), shell.documents().OpenDocumentFile(path)};
}

// The builder's standard save, written under name.
OpenedSave openStandardSave(Shell& shell, const QString& name = QStringLiteral("a.sav"))
{
    return openFile(shell, shell.writeStandardSave(name));
}

QStringList storedRecentFiles()
{
    // Reads the settings through a QSettings object of its own, so the tests see what was really
    // stored and not what the running list holds in memory.
    QSettings store(settings::kOrganization, settings::kApplication);
    store.beginGroup(settings::kRecentFileGroup);
    QStringList paths;
    // Goes one number past the limit. An entry left behind beyond the permitted count then turns
    // up as an extra path and breaks the comparison.
    for (int i = 1; i <= settings::kRecentFileCount + 1; ++i) {
        const QVariant value = store.value(QStringLiteral("File%1").arg(i));
        // A missing key gives an invalid QVariant and is skipped, so a short list comes back short
        // instead of being padded with empty strings.
        if (value.isValid())
            paths.append(value.toString());
    }
    return paths;
}

// The three ways a user can close a document; tests run the same expectations through them.
enum class CloseBy { CloseBox, CloseCommand, Exit };

// Needs at least one open document window, as the close box case takes the first one. Questions
// that come up are answered from the prompter, so their answers must be queued before this call.
void closeBy(Shell& shell, CloseBy how)
{
    switch (how) {
    case CloseBy::CloseBox:
        shell.frames().constFirst()->close();
        break;
    case CloseBy::CloseCommand:
        shell.frame().action(Command::Close)->trigger();
        break;
    case CloseBy::Exit:
        shell.frame().close();
        break;
    }
    // Settles here once for all three ways, since the callers check the lists of documents and
    // windows straight after.
    settle();
}

// A damaged TILE frame: the tag, then a length beyond the end of the file.
marrow::test::ByteVector withDamagedTileFrames(std::size_t count)
{
    marrow::test::ByteVector bytes = marrow::test::buildSave(marrow::test::standardSave());
    // Eight bytes: four for the tag and four for the length. 0xFFFFFFF0 is 4294967280, far more
    // than the bytes that follow.
    const marrow::test::ByteVector frame = marrow::test::Bytes().tag("TILE").u32(0xFFFFFFF0).data;
    marrow::test::ByteVector frames;
    for (std::size_t i = 0; i < count; ++i)
        frames.insert(frames.end(), frame.begin(), frame.end());
    // The frames are collected first and inserted in one go, so the rest of the save moves once.
    // With 100000 frames that is 800000 bytes; inserting them one at a time at the front would
    // move the whole tail every time.
    bytes.insert(bytes.begin() + 10, frames.begin(), frames.end());
    return bytes;
}

// Restores a folder's permissions when the test ends, so that the temporary folder goes.
class Permissions {
public:
    // The old permissions are read in the initialiser list, before the body changes them; reading
    // them afterwards would save the new ones and the destructor would restore nothing.
    Permissions(const QString& path, QFileDevice::Permissions permissions)
        : path_(path)
        , previous_(QFile::permissions(path))
    {
        QFile::setPermissions(path, permissions);
    }
    ~Permissions() { QFile::setPermissions(path_, previous_); }
    // Not copyable, because a copy would restore the permissions at the end of its own life, while
    // the first object still relies on the change.
    Permissions(const Permissions&) = delete;
    Permissions& operator=(const Permissions&) = delete;

private:
    QString path_;
    QFileDevice::Permissions previous_;
};

// Read for owner, group and others, with no write bit at all.
constexpr QFileDevice::Permissions kReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// A folder needs the execute bits for its entries to be reached. With them and without write,
// existing files can still be opened, but no file can be created, renamed or removed there.
constexpr QFileDevice::Permissions kReadOnlyFolder = kReadOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

} // namespace

// Lets the type be used as a column of test data, which travels through QMetaType. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(CloseBy)
Q_DECLARE_METATYPE(marrow::FileFailure)

class DocManagerTest : public QObject {
    Q_OBJECT

private slots:
    // Several tests close the main window. By default Qt quits the application when its last
    // window closes, which must not happen between tests that share one QApplication.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Three spellings that lead to the same file: the plain path, one with dot segments and one
    // through a link.
    void openingAnOpenFileActivatesItsWindow_data()
    {
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("viaLink");
        QTest::newRow("same path") << "a.sav" << false;
        QTest::newRow("path with dot segments") << "./sub/../a.sav" << false;
        QTest::newRow("symbolic link") << "link.sav" << true;
    }
    void openingAnOpenFileActivatesItsWindow()
    {
        QFETCH(QString, again);
        QFETCH(bool, viaLink);
        Shell shell;
        shell.start();
        const QString a = shell.writeStandardSave(QStringLiteral("a.sav"));
        const QString b = shell.writeStandardSave(QStringLiteral("b.sav"));
        // The folder has to exist for the row with dot segments, since the system resolves sub/..
        // only through a real folder.
        QVERIFY(QDir(shell.folder.path()).mkdir(QStringLiteral("sub")));
        // Only the link row creates something here; in the other rows the name already leads to
        // a.sav.
        if (viaLink)
            QVERIFY(QFile::link(a, shell.path(again)));

        MarrowDocument* first = shell.documents().OpenDocumentFile(a);
        QVERIFY(first != nullptr);
        QVERIFY(shell.documents().OpenDocumentFile(b) != nullptr);
        // b.sav was opened last and is in front. That makes the later check on the active document
        // meaningful: opening a.sav again has to change something.
        QCOMPARE(shell.activeDocument()->title(), QStringLiteral("b.sav"));

        // The path is joined as plain text, so the dot segments reach OpenDocumentFile unresolved.
        // The result must be the very same document object, not an equal one.
        QCOMPARE(shell.documents().OpenDocumentFile(shell.folder.path() + u'/' + again), first);
        // Still two documents and two windows; a file opened twice under another spelling would
        // give three.
        QCOMPARE(shell.openDocuments().size(), 2);
        QCOMPARE(shell.frames().size(), 2);
        QCOMPARE(shell.activeDocument(), first);
        QVERIFY(shell.prompter.prompts.isEmpty());
    }

    // The columns are the name typed in the dialog and the name the file must get.
    void saveAsNamesTheFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "renamed" << "renamed.sav";
        QTest::newRow("with .sav") << "renamed.sav" << "renamed.sav";
        QTest::newRow("another extension") << "renamed.bak" << "renamed.bak";
        // The dot belongs to the folder, so the file name itself has no extension and .sav is
        // still added. Looking for a dot in the whole path would miss that.
        QTest::newRow("dot only in the folder") << "dir.d/renamed" << "dir.d/renamed.sav";
    }
    void saveAsNamesTheFile()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        Shell shell;
        shell.start();
        QVERIFY(QDir(shell.folder.path()).mkdir(QStringLiteral("dir.d")));
        const auto [original, originalBytes, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        // Without a change the new file could not be told from the old one by its bytes.
        changeRecords(*document);

        // The dialog takes its answers from a queue, so the answer has to be in place before the
        // command runs.
        shell.fileDialog.answers.push_back(shell.path(typed));
        QVERIFY(shell.documents().OnFileSaveAs(*document));

        const FileDialogRequest& request = shell.fileDialog.requests.constLast();
        QCOMPARE(request.mode, FileDialogMode::Save);
        QCOMPARE(request.title, QStringLiteral("Save As"));
        // The dialog starts from the document's present full path.
        QCOMPARE(request.fileName, original);
        QCOMPARE(request.nameFilters, QStringList{QStringLiteral("Marro Files (*.sav)")});
        QCOMPARE(request.defaultSuffix, QStringLiteral("sav"));

        const QString target = shell.path(written);
        QVERIFY(QFile::exists(target));
        QVERIFY(fileBytes(target) != originalBytes);  // the change went into the new file
        QCOMPARE(fileBytes(original), originalBytes);  // and not into the old one
        // After Save As the document belongs to the new file, and a later Save goes there.
        QCOMPARE(document->path(), target);
        QVERIFY(!document->isModified());
        // [*] is Qt's placeholder for the modified mark. windowTitle() returns it as it stands,
        // whether or not the mark is showing; the main window's title carries none.
        QCOMPARE(shell.frames().constFirst()->windowTitle(), QFileInfo(target).fileName() + QStringLiteral("[*]"));
        QCOMPARE(shell.frame().windowTitle(), QStringLiteral("Marrow - ") + QFileInfo(target).fileName());
        // Save As puts its target at the front of the recent files, just as opening does.
        QCOMPARE(shell.app().recentFiles()->paths().constFirst(), target);
        QVERIFY(shell.prompter.prompts.isEmpty());
    }

    // A dialog that did not append the suffix has not asked about the resulting name.
    void saveAsAsksBeforeReplacingTheCompletedName_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        // The buttons travel as int, because the column is declared as int, and are turned back
        // into StandardButton when queued.
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("No") << int(QMessageBox::No) << false;
    }
    void saveAsAsksBeforeReplacingTheCompletedName()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        Shell shell;
        shell.start();
        const auto [original, before, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        // Four known bytes that are no save, so it is plain afterwards whether the file was
        // replaced.
        const QString existing = shell.writeFile(QStringLiteral("other.sav"), {'k', 'e', 'e', 'p'});

        // The typed name has no suffix. It becomes other.sav, which exists, although the dialog
        // was only given "other".
        shell.fileDialog.answers.push_back(shell.path(QStringLiteral("other")));
        shell.prompter.answers.push_back(QMessageBox::StandardButton(answer));
        QCOMPARE(shell.documents().OnFileSaveAs(*document), replaced);

        QCOMPARE(shell.prompter.texts(), QStringList{existing + QStringLiteral(" already exists.\nDo you want to replace it?")});
        // Both sides are bool: the content may differ from "keep" exactly when the answer was Yes.
        QCOMPARE(fileBytes(existing) != QByteArray("keep"), replaced);
        // After No the document still belongs to the file it came from.
        QCOMPARE(document->path(), replaced ? existing : original);
    }

    // NoButton stands for rows in which no question may come. "written" is true only with Yes, and
    // "staysOpen" only with Cancel.
    void closingAsksAboutModifiedDocuments_data()
    {
        QTest::addColumn<CloseBy>("how");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<bool>("written");
        QTest::newRow("unmodified, close box") << CloseBy::CloseBox << false << int(QMessageBox::NoButton) << false << false;
        QTest::newRow("unmodified, Close") << CloseBy::CloseCommand << false << int(QMessageBox::NoButton) << false << false;
        QTest::newRow("unmodified, Exit") << CloseBy::Exit << false << int(QMessageBox::NoButton) << false << false;
        QTest::newRow("Cancel, close box") << CloseBy::CloseBox << true << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("Cancel, Close") << CloseBy::CloseCommand << true << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("Cancel, Exit") << CloseBy::Exit << true << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("No, close box") << CloseBy::CloseBox << true << int(QMessageBox::No) << false << false;
        QTest::newRow("Yes, close box") << CloseBy::CloseBox << true << int(QMessageBox::Yes) << false << true;
        QTest::newRow("Yes, Exit") << CloseBy::Exit << true << int(QMessageBox::Yes) << false << true;
    }
    void closingAsksAboutModifiedDocuments()
    {
        QFETCH(CloseBy, how);
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, staysOpen);
        QFETCH(bool, written);
        Shell shell;
        shell.start();
        const auto [path, before, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        // Taken before closing, while the window certainly exists. It is used again only in the
        // branch where the close was refused.
        CChildFrame* frame = shell.frames().constFirst();
        if (modified)
            changeRecords(*document);
        // An answer is queued only where a question is expected.
        if (answer != QMessageBox::NoButton)
            shell.prompter.answers.push_back(QMessageBox::StandardButton(answer));

        closeBy(shell, how);

        // Exactly one question, also for Exit, where the request passes through the main window
        // before it reaches the document.
        if (modified) {
            QCOMPARE(shell.prompter.prompts.size(), 1);
            const Prompt& prompt = shell.prompter.prompts.constFirst();
            QVERIFY(prompt.question);
            QCOMPARE(prompt.text, saveChanges(QStringLiteral("a.sav")));
            QCOMPARE(prompt.caption, QStringLiteral("Marrow"));
            QCOMPARE(prompt.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            QCOMPARE(prompt.icon, QMessageBox::Warning);
        } else {
            QVERIFY(shell.prompter.prompts.isEmpty());
        }
        QCOMPARE(shell.openDocuments().size(), staysOpen ? 1 : 0);
        if (staysOpen) {
            // Cancel must neither save nor forget the change.
            QVERIFY(document->isModified());
            QVERIFY(!frame->isHidden());
            QVERIFY(!frame->view().isHidden());  // a refused close leaves the form showing
        } else {
            // Looks at the MDI area itself and not only at the list of documents, so an empty
            // window left behind would be noticed.
            QVERIFY(shell.frame().mdiArea().subWindowList().isEmpty());
        }
        // The file on disk changes with Yes and with nothing else.
        QCOMPARE(fileBytes(path) != before, written);
    }

    // Each letter answers one question. A Cancel ends the round, so "C" gives one question
    // although two documents are modified.
    void exitAsksForEachModifiedDocumentInTurn_data()
    {
        QTest::addColumn<QString>("answers");  // Y, N, C for each question
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("quits");
        QTest::newRow("No to both") << "NN" << 2 << true;
        QTest::newRow("Yes to both") << "YY" << 2 << true;
        QTest::newRow("Cancel at the first") << "C" << 1 << false;
        QTest::newRow("No, then Cancel") << "NC" << 2 << false;
        QTest::newRow("Yes, then Cancel") << "YC" << 2 << false;
    }
    void exitAsksForEachModifiedDocumentInTurn()
    {
        QFETCH(QString, answers);
        QFETCH(int, questions);
        QFETCH(bool, quits);
        Shell shell;
        shell.start();
        QList<MarrowDocument*> documents;
        for (const QString& name : {QStringLiteral("a.sav"), QStringLiteral("b.sav"), QStringLiteral("c.sav")})
            documents.append(shell.documents().OpenDocumentFile(shell.writeStandardSave(name)));
        // The first and third documents are modified and b.sav between them is not, so Exit must
        // pass over b.sav without a question.
        changeRecords(*documents[0]);
        changeRecords(*documents[2]);
        for (QChar answer : answers)
            shell.prompter.answers.push_back(answer == u'Y' ? QMessageBox::Yes : answer == u'N' ? QMessageBox::No : QMessageBox::Cancel);

        // close() returns whether the window accepted the close, which here tells whether the
        // program would quit.
        QCOMPARE(shell.frame().close(), quits);
        settle();

        // Cuts the full list to the number of questions expected: for "C" only the one about a.sav
        // remains. The order of the questions follows the order of opening.
        const QStringList expected = QStringList{saveChanges(QStringLiteral("a.sav")), saveChanges(QStringLiteral("c.sav"))}.mid(0, questions);
        QCOMPARE(shell.prompter.texts(), expected);
        // All or none: a Cancel at the second question must also keep the document that was
        // already answered with No.
        QCOMPARE(shell.openDocuments().size(), quits ? 0 : 3);
        if (!quits) {
            // Cancel keeps everything as it was, except what a Yes before it saved.
            QCOMPARE(documents[0]->isModified(), answers.at(0) != u'Y');
            // c.sav is still modified in every row that does not quit: either Cancel was the
            // answer about it, or the question never got that far.
            QVERIFY(documents[2]->isModified());
            QCOMPARE(shell.frames().size(), 3);
        }
    }

    // A victory condition changed is a change at once; closing the document must not drop
    // it without asking.
    void editsHeldInTheFormAreAskedAbout_data()
    {
        QTest::addColumn<CloseBy>("how");
        QTest::newRow("close box") << CloseBy::CloseBox;
        QTest::newRow("Close") << CloseBy::CloseCommand;
        QTest::newRow("Exit") << CloseBy::Exit;
    }
    // Closes twice, first with Cancel and then with Yes, to show that a refused close loses
    // neither the document nor the edit.
    void editsHeldInTheFormAreAskedAbout()
    {
        QFETCH(CloseBy, how);
        Shell shell;
        shell.start();
        const auto [path, before, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        // The change is made through the form's own control and not through changeRecords, so this
        // also covers the way from the form to the document's modified state.
        clickCheckBox(checkBox(shell.frames().constFirst()->view(), 1017));  // "Conquest"
        QVERIFY(document->isModified());

        shell.prompter.answers.push_back(QMessageBox::Cancel);
        closeBy(shell, how);
        QCOMPARE(shell.prompter.texts(), QStringList{saveChanges(QStringLiteral("a.sav"))});
        QCOMPARE(shell.openDocuments().size(), 1);

        shell.prompter.answers.push_back(QMessageBox::Yes);
        closeBy(shell, how);
        QCOMPARE(shell.openDocuments().size(), 0);
        // The edit made before the Cancel is what the second round writes.
        QVERIFY(fileBytes(path) != before);
    }

    void recentFilesKeepTheEightNewestFirst()
    {
        Shell shell;
        shell.start();
        QStringList paths;
        // Nine files for a list of eight, so the first one has to drop out.
        for (int i = 1; i <= 9; ++i) {
            paths.append(shell.writeStandardSave(QStringLiteral("f%1.sav").arg(i)));
            QVERIFY(shell.documents().OpenDocumentFile(paths.constLast()) != nullptr);
        }
        // Reversing gives f9 to f1, and removing the last leaves f9 to f2.
        QStringList newestFirst{paths.rbegin(), paths.rend()};
        newestFirst.removeLast();
        QCOMPARE(shell.app().recentFiles()->paths(), newestFirst);
        // The stored list is compared while the program is still running, so it must be written as
        // files are opened and not only on exit.
        QCOMPARE(storedRecentFiles(), newestFirst);

        // Opened again after closing, f5 moves to the front and is not listed twice.
        MarrowDocument* f5 = shell.openDocuments().at(4);
        // Index 4 is the fifth file, f5.sav, in the open documents as well as in paths. It is
        // closed first; otherwise the next open would only activate its window.
        shell.documents().OnFileClose(*f5);
        settle();
        QVERIFY(shell.documents().OpenDocumentFile(paths.at(4)) != nullptr);
        // The expected order becomes f5, f9, f8, f7, f6, f4, f3, f2: still eight entries, and
        // nothing drops out.
        newestFirst.removeAll(paths.at(4));
        newestFirst.prepend(paths.at(4));
        QCOMPARE(shell.app().recentFiles()->paths(), newestFirst);
        QCOMPARE(storedRecentFiles(), newestFirst);

        const QList<QAction*>& entries = shell.frame().recentFileActions();
        QCOMPARE(entries.size(), 8);
        for (int i = 0; i < 8; ++i) {
            // With a full list all eight menu entries are showing.
            QVERIFY(entries[i]->isVisible());
            QCOMPARE(entries[i]->data().toString(), newestFirst[i]);
            // The entries are numbered from 1, and the ampersand makes the digit the menu's access
            // key. Only the start of the text is checked here; the full path is compared through
            // the action's data.
            QVERIFY(entries[i]->text().startsWith(QStringLiteral("&%1 ").arg(i + 1)));
        }
    }

    void recentFilesSurviveARestart()
    {
        Shell shell;
        shell.start();
        QList<QAction*> entries = shell.frame().recentFileActions();
        // The actions exist from the start and are hidden while there is nothing to list. This
        // also shows that no stored list from another test reaches this one.
        QVERIFY(std::none_of(entries.begin(), entries.end(), [](QAction* a) { return a->isVisible(); }));

        const QString a = shell.writeStandardSave(QStringLiteral("a.sav"));
        const QString b = shell.writeStandardSave(QStringLiteral("b.sav"));
        QVERIFY(shell.documents().OpenDocumentFile(a) != nullptr);
        QVERIFY(shell.documents().OpenDocumentFile(b) != nullptr);
        // After the restart the list can come only from the settings.
        shell.stop();
        shell.start();

        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(shell.app().recentFiles()->paths(), (QStringList{b, a}));
        // The actions are fetched again after the restart; those from before belong to the frame
        // that was stopped.
        entries = shell.frame().recentFileActions();
        QCOMPARE(entries[0]->data().toString(), b);
        QCOMPARE(entries[1]->data().toString(), a);
        // Two files give two visible entries, and the third stays hidden.
        QVERIFY(entries[1]->isVisible() && !entries[2]->isVisible());

        // The restored entry must also work: choosing it opens the file, which then becomes the
        // active document.
        entries[1]->trigger();
        QCOMPARE(shell.activeDocument()->path(), a);
    }

    void vanishedRecentFileIsReportedAndDropped()
    {
        Shell shell;
        shell.start();
        const QString a = shell.writeStandardSave(QStringLiteral("a.sav"));
        const QString b = shell.writeStandardSave(QStringLiteral("b.sav"));
        QVERIFY(shell.documents().OpenDocumentFile(a) != nullptr);
        QVERIFY(shell.documents().OpenDocumentFile(b) != nullptr);
        // Both documents are closed first, so choosing the entry has to read the file and cannot
        // just activate a window.
        shell.documents().CloseAllDocuments();
        settle();
        QVERIFY(QFile::remove(a));

        const QList<QAction*>& entries = shell.frame().recentFileActions();
        // b.sav was opened last and stands first, so a.sav is the second entry.
        QCOMPARE(entries[1]->data().toString(), a);
        entries[1]->trigger();

        // The cause comes first, then the message about the file itself.
        QCOMPARE(shell.prompter.texts(), (QStringList{notFound(a), invalidFile(a)}));
        QVERIFY(shell.openDocuments().isEmpty());
        // Only the entry that failed is removed, and the stored list follows at once.
        QCOMPARE(shell.app().recentFiles()->paths(), QStringList{b});
        QCOMPARE(storedRecentFiles(), QStringList{b});
    }

    void fileErrorMessages_data()
    {
        using marrow::FileFailure;
        QTest::addColumn<FileFailure>("cause");
        QTest::addColumn<QString>("message");
        // Also the text for files that are too large and for lack of memory, which have no wording
        // of their own.
        const QString unknown = QStringLiteral("An unknown error occurred while accessing %1.");
        // Shared by three causes: denied access, a read-only file system and something that is not
        // a regular file.
        const QString denied = QStringLiteral("Access to %1 was denied.");
        QTest::newRow("unknown") << FileFailure::Unknown << unknown;
        QTest::newRow("not found") << FileFailure::NotFound << QStringLiteral("%1 was not found.");
        QTest::newRow("invalid path") << FileFailure::InvalidPath << QStringLiteral("%1 contains an invalid path.");
        QTest::newRow("too many open files") << FileFailure::TooManyOpenFiles
                                             << QStringLiteral("%1 could not be opened because there are too many open files.");
        QTest::newRow("access denied") << FileFailure::AccessDenied << denied;
        QTest::newRow("read-only file system") << FileFailure::ReadOnlyFileSystem << denied;
        QTest::newRow("disk full") << FileFailure::DiskFull << QStringLiteral("Disk full while accessing %1.");
        QTest::newRow("sharing violation") << FileFailure::SharingViolation
                                           << QStringLiteral("A sharing violation occurred while accessing %1.");
        QTest::newRow("lock violation") << FileFailure::LockViolation
                                        << QStringLiteral("A locking violation occurred while accessing %1.");
        QTest::newRow("hardware error") << FileFailure::HardwareError
                                        << QStringLiteral("A hardware I/O error was reported while accessing %1.");
        QTest::newRow("end of file") << FileFailure::EndOfFile << QStringLiteral("An attempt was made to access %1 past its end.");
        QTest::newRow("not a regular file") << FileFailure::NotARegularFile << denied;
        QTest::newRow("too large") << FileFailure::TooLarge << unknown;
        QTest::newRow("out of memory") << FileFailure::OutOfMemory << unknown;
    }
    // Checks the wording alone, without a shell or a file, because causes such as a hardware error
    // or a sharing violation cannot readily be produced on demand.
    void fileErrorMessages()
    {
        QFETCH(marrow::FileFailure, cause);
        QFETCH(QString, message);
        // The path has spaces and digits in it and must appear in the message unchanged.
        const QString path = QStringLiteral("/home/player/Saves/Rome 1250.sav");
        QCOMPARE(fileErrorMessage(cause, path), message.arg(path));
    }

    // Through the real open: the cause's message, then the file's own, and no window.
    void openFailuresReportTheCause_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing.sav" << "%1 was not found.";
        // A folder may carry a name ending in .sav. It is there, so the answer is denied access
        // and not a missing file.
        QTest::newRow("folder") << "folder.sav" << "Access to %1 was denied.";
        // a.sav is a regular file used as if it were a folder, which makes the path itself
        // invalid.
        QTest::newRow("through a file") << "a.sav/b.sav" << "%1 contains an invalid path.";
    }
    void openFailuresReportTheCause()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        Shell shell;
        shell.start();
        // The file and the folder are set up for every row, although each row uses at most one of
        // them.
        shell.writeStandardSave(QStringLiteral("a.sav"));
        QVERIFY(QDir(shell.folder.path()).mkdir(QStringLiteral("folder.sav")));
        const QString path = shell.path(name);

        QCOMPARE(shell.documents().OpenDocumentFile(path), nullptr);

        QCOMPARE(shell.prompter.prompts.size(), 2);
        const Prompt& cause = shell.prompter.prompts[0];
        QCOMPARE(cause.text, message.arg(path));
        QCOMPARE(cause.caption, QStringLiteral("Marrow"));
        QCOMPARE(cause.icon, QMessageBox::Warning);
        // The two boxes differ in more than their text: the first has an owner window and the
        // program's caption, the second has no owner and a caption of its own.
        QVERIFY(cause.owned);
        const Prompt& file = shell.prompter.prompts[1];
        QCOMPARE(file.text, invalidFile(path));
        QCOMPARE(file.caption, QStringLiteral("Vell Editor"));
        QCOMPARE(file.icon, QMessageBox::Warning);
        QVERIFY(!file.owned);
        QVERIFY(shell.openDocuments().isEmpty());
        // A file that could not be opened must not enter the recent files.
        QVERIFY(shell.app().recentFiles()->paths().isEmpty());
    }

    void refusedFileGivesOneMessageAndNoWindow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        marrow::test::ByteVector save = marrow::test::buildSave(marrow::test::standardSave());
        // Index 4 is the fifth byte. The rest of the save stays intact, so this byte alone must be
        // enough for a refusal.
        save[4] = 'X';
        QTest::newRow("fifth byte not zero") << QByteArray(reinterpret_cast<const char*>(save.data()), qsizetype(save.size()));
        QTest::newRow("another kind of file") << QByteArray("PK\x03\x04") + QByteArray(" not a save at all");
        // A file of no bytes must be refused like the others, not opened as an empty document.
        QTest::newRow("empty") << QByteArray();
    }
    // These files can be read but are not accepted, so one message comes, unlike the two that
    // follow a failed read.
    void refusedFileGivesOneMessageAndNoWindow()
    {
        QFETCH(QByteArray, bytes);
        Shell shell;
        shell.start();
        const QString path = shell.writeFile(QStringLiteral("odd.sav"), {bytes.begin(), bytes.end()});

        QCOMPARE(shell.documents().OpenDocumentFile(path), nullptr);
        // Settles before looking for windows, so that one still on its way out is not counted.
        settle();

        QCOMPARE(shell.prompter.texts(), QStringList{QStringLiteral("ERROR: Invalid .SAV File")});
        QCOMPARE(shell.prompter.prompts.constFirst().caption, QStringLiteral("Marrow"));
        QVERIFY(shell.openDocuments().isEmpty());
        QVERIFY(shell.frame().mdiArea().subWindowList().isEmpty());
        QVERIFY(shell.app().recentFiles()->paths().isEmpty());
        // With no document open, the title is the program's name without a file name.
        QCOMPARE(shell.frame().windowTitle(), QStringLiteral("Marrow"));
    }

    void unknownBytesAreConfirmedOnceBeforeSaving()
    {
        Shell shell;
        shell.start();
        // Seven bytes go in, and the question below must name that same number.
        const auto [path, before, document] = openFile(shell, shell.writeFile(QStringLiteral("odd.sav"), withUnknownBytes(7)));
        QVERIFY(document != nullptr);
        changeRecords(*document);
        const QString question =
            QStringLiteral("This file holds 7 bytes that Marrow does not understand. They will not be written. Save anyway?");

        // No stops the save altogether: the command reports failure, the file keeps its bytes and
        // the document stays modified.
        shell.prompter.answers.push_back(QMessageBox::No);
        QVERIFY(!shell.documents().OnFileSave(*document));
        QCOMPARE(shell.prompter.texts(), QStringList{question});
        const Prompt& asked = shell.prompter.prompts.constFirst();
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.caption, QStringLiteral("Marrow"));
        QCOMPARE(fileBytes(path), before);
        QVERIFY(document->isModified());

        shell.prompter.answers.push_back(QMessageBox::Yes);
        QVERIFY(shell.documents().OnFileSave(*document));
        // The prompter's texts add up over the test, so the two entries are one question from each
        // attempt. A No is not remembered; the next save asks again.
        QCOMPARE(shell.prompter.texts(), (QStringList{question, question}));
        QVERIFY(fileBytes(path) != before);
        QVERIFY(!document->isModified());

        // After one Yes the question does not return, either for another Save or for Save As. The
        // count therefore stays at two.
        changeRecords(*document);
        QVERIFY(shell.documents().OnFileSave(*document));
        shell.fileDialog.answers.push_back(shell.path(QStringLiteral("copy.sav")));
        QVERIFY(shell.documents().OnFileSaveAs(*document));
        QCOMPARE(shell.prompter.prompts.size(), 2);
    }

    void knownLayoutIsSavedWithoutQuestion()
    {
        Shell shell;
        shell.start();
        const auto [path, before, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        // The document was not changed, yet Save still succeeds.
        QVERIFY(shell.documents().OnFileSave(*document));
        // Compared with a freshly written standard save: reading and writing a known layout must
        // give it back byte for byte.
        QCOMPARE(fileBytes(path), fileBytes(shell.writeStandardSave(QStringLiteral("reference.sav"))));
        shell.fileDialog.answers.push_back(shell.path(QStringLiteral("copy.sav")));
        QVERIFY(shell.documents().OnFileSaveAs(*document));
        QVERIFY(shell.prompter.prompts.isEmpty());
    }

    // An empty target means that the save goes to the document's own file. targetExists says
    // whether the file that was to be written must be there after the failure.
    void failedSaveKeepsTheDocumentModified_data()
    {
        QTest::addColumn<QString>("command");   // Save, SaveAs or Yes (to the question on closing)
        QTest::addColumn<QString>("target");    // name chosen in the dialog, if any
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("Save") << "Save" << "" << true;
        QTest::newRow("Save As over another file") << "SaveAs" << "other.sav" << true;
        QTest::newRow("Save As to a new name") << "SaveAs" << "new.sav" << false;
        QTest::newRow("Yes on closing") << "Yes" << "" << true;
    }
    void failedSaveKeepsTheDocumentModified()
    {
        QFETCH(QString, command);
        QFETCH(QString, target);
        QFETCH(bool, targetExists);
        Shell shell;
        shell.start();
        const auto [path, before, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        // Content that is no save, so that even a partly written replacement would show.
        const QByteArray otherBytes("the user's own file");
        if (target == QStringLiteral("other.sav"))
            shell.writeFile(target, {otherBytes.begin(), otherBytes.end()});
        changeRecords(*document);
        // The file the message must name: the chosen one for Save As, otherwise the document's
        // own.
        const QString written = target.isEmpty() ? path : shell.path(target);
        {
            // The inner block ends the limit before the checks begin. 1024 bytes is far too little
            // for a standard save, where the body of a single LEAD section already takes at least
            // 4449.
            const FileSizeLimit limit(1024);
            if (command == QStringLiteral("Save")) {
                QVERIFY(!shell.documents().OnFileSave(*document));
            } else if (command == QStringLiteral("SaveAs")) {
                shell.fileDialog.answers.push_back(written);
                QVERIFY(!shell.documents().OnFileSaveAs(*document));
            } else {
                shell.prompter.answers.push_back(QMessageBox::Yes);
                // A Yes whose save fails must refuse the close; otherwise the change would be lost
                // with the window.
                QVERIFY(!shell.frames().constFirst()->close());
            }
        }
        const QString diskFull = QStringLiteral("Disk full while accessing %1.").arg(written);
        // Takes the last message because in the closing row the question about saving stands
        // before it.
        QCOMPARE(shell.prompter.texts().constLast(), diskFull);
        QCOMPARE(shell.prompter.prompts.constLast().caption, QStringLiteral("Marrow"));
        QCOMPARE(shell.openDocuments().size(), 1);
        QVERIFY(document->isModified());
        // Also after a failed Save As the document stays with its old file and does not move to
        // the name that could not be written.
        QCOMPARE(document->path(), path);
        QCOMPARE(fileBytes(path), before);
        // A new name must not leave a partial file behind, and a file that existed must still be
        // there.
        QCOMPARE(QFile::exists(written), targetExists);
        if (target == QStringLiteral("other.sav"))
            QCOMPARE(fileBytes(written), otherBytes);
        // Checked in every row, though only one uses new.sav: a failed save does not count as a
        // recent file.
        QVERIFY(!shell.app().recentFiles()->paths().contains(shell.path(QStringLiteral("new.sav"))));
    }

    // A box that holds no acceptable value stops a save: nothing is written, nothing
    // closes, and the document keeps its modified state. It never stops a discard: Close
    // and Exit ask about saving, "Yes" meets the refusal, "No" closes without writing.
    void refusedBoxStopsSavingNotDiscarding_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");  // to "Save changes?"; NoButton: no question
        // The gold box reports a range and the retirement box only asks for an integer, so the
        // rows also show that the message fits the box.
        const QString range = QStringLiteral("Please enter an integer between 0 and 99999999.");
        const QString integer = QStringLiteral("Please enter an integer.");
        struct Box {
            const char* name;
            int id;
            const char* text;
            QString message;
        };
        // 123456789 is above the limit of 99999999 named in the message; the empty texts are no
        // number at all.
        const Box boxes[] = {{"nine-digit gold", 1012, "123456789", range},
                             {"empty gold", 1012, "", range},
                             {"empty retirement", 1006, "", integer}};
        // Each box gives eight rows: two for the saving commands, which ask nothing, and two for
        // each of the three ways of closing, once with Yes and once with No. That makes 24 rows.
        for (const Box& box : boxes) {
            for (const char* command : {"Save", "Save As"})
                QTest::addRow("%s, %s", box.name, command) << box.id << box.text << box.message << command
                                                           << int(QMessageBox::NoButton);
            for (const char* command : {"Close", "close box", "Exit"}) {
                QTest::addRow("%s, %s, Yes", box.name, command) << box.id << box.text << box.message << command
                                                                << int(QMessageBox::Yes);
                QTest::addRow("%s, %s, No", box.name, command) << box.id << box.text << box.message << command
                                                               << int(QMessageBox::No);
            }
        }
    }
    void refusedBoxStopsSavingNotDiscarding()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, command);
        QFETCH(int, answer);
        Shell shell;
        shell.start();
        const auto [path, before, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        CChildFrame* frame = shell.frames().constFirst();
        const CMarrowView& form = frame->view();
        // Makes the document modified by itself, so closing has to ask whatever becomes of the
        // refused box.
        clickSpinArrow(retirementSpin(form), 1);  // a change the document holds at once
        processPostedEvents();
        QVERIFY(document->isModified());

        QLineEdit* edit = editBox(form, box);
        // Selects everything first, so that the typed text replaces the old value instead of being
        // added to it. For an empty text there is nothing to type, so the selection is deleted.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
        clickCheckBox(checkBox(form, 1017));  // Conquest, taken only by a commit
        // From here on only the messages brought by the command itself are counted.
        shell.prompter.prompts.clear();
        // Read after the click on the check box and before the command. If it is the same later,
        // the refused commit took nothing from the form, not even from the boxes that were in
        // order.
        const std::uint32_t victory = document->doc().GetVictoryFlags();

        // Queued in every row but never to be used: the box has to be refused before any dialog
        // appears. If that failed, copy.sav would be written and the check below would find it.
        shell.fileDialog.answers.push_back(shell.path(QStringLiteral("copy.sav")));
        if (answer != QMessageBox::NoButton)
            shell.prompter.answers.push_back(QMessageBox::StandardButton(answer));
        // The direct calls and close() return a result that can be checked at once. The Close
        // action returns nothing, so its outcome shows only in the checks that follow.
        if (command == QStringLiteral("Save"))
            QVERIFY(!shell.documents().OnFileSave(*document));
        else if (command == QStringLiteral("Save As"))
            QVERIFY(!shell.documents().OnFileSaveAs(*document));
        else if (command == QStringLiteral("Close"))
            shell.frame().action(Command::Close)->trigger();
        else if (command == QStringLiteral("close box"))
            QCOMPARE(frame->close(), answer == QMessageBox::No);
        else
            QCOMPARE(shell.frame().close(), answer == QMessageBox::No);
        settle();

        // Save and Save As give the refusal alone, Yes gives the question and then the refusal,
        // and No gives the question alone.
        QStringList expected;
        if (answer != QMessageBox::NoButton)
            expected.append(saveChanges(QStringLiteral("a.sav")));
        if (answer != QMessageBox::No)
            expected.append(message);
        QCOMPARE(shell.prompter.texts(), expected);
        QVERIFY(shell.fileDialog.requests.isEmpty());
        QCOMPARE(fileBytes(path), before);
        QVERIFY(!QFile::exists(shell.path(QStringLiteral("copy.sav"))));
        // After No the document and its form are closed, so the pointers to them must not be used
        // any more and the test ends here.
        if (answer == QMessageBox::No) {
            QVERIFY(shell.openDocuments().isEmpty());
            return;
        }
        QCOMPARE(shell.openDocuments(), QList<MarrowDocument*>{document});
        QVERIFY(document->isModified());
        QCOMPARE(document->doc().GetVictoryFlags(), victory);
        // The focus stays in the refused box, where the value has to be corrected.
        QCOMPARE(form.focusWidget(), edit);
        // A refused gold shows again what the civilisation had, ready to be typed over.
        if (box == 1012) {
            QCOMPARE(edit->text(), QStringLiteral("110"));
            QCOMPARE(edit->selectedText(), QStringLiteral("110"));
        }
    }

    // A damaged file can bring millions of messages: a few come one by one, the rest in
    // one box that lists them all.
    void manyLoadMessagesComeInABoundedNumberOfBoxes_data()
    {
        QTest::addColumn<int>("frames");
        QTest::newRow("few") << 3;
        // Six is the smallest number that needs the box for the rest: five messages are shown and
        // one is left over.
        QTest::newRow("one more than shown") << 6;
        QTest::newRow("many") << 100000;
    }
    void manyLoadMessagesComeInABoundedNumberOfBoxes()
    {
        QFETCH(int, frames);
        Shell shell;
        shell.start();
        const QString path = shell.writeFile(QStringLiteral("damaged.sav"), withDamagedTileFrames(std::size_t(frames)));
        // Damaged frames bring messages but do not stop the file from opening.
        QVERIFY(shell.documents().OpenDocumentFile(path) != nullptr);

        // Five messages at most come singly. Three frames give three boxes, six give five and the
        // summary, and 100000 also give six.
        const int oneByOne = std::min(frames, 5);
        QCOMPARE(shell.prompter.prompts.size(), frames > oneByOne ? oneByOne + 1 : oneByOne);
        for (int i = 0; i < oneByOne; ++i)
            QCOMPARE(shell.prompter.prompts[i].text, QStringLiteral("TILE load error"));
        if (frames == oneByOne)
            return;
        const Prompt& summary = shell.prompter.prompts.constLast();
        // The second number counts what was not shown, the third counts everything. With six
        // frames the text speaks of 1 more and of all 6.
        QCOMPARE(summary.text, QStringLiteral("Reading %1 brought %2 more messages. The details list all %3.")
                                   .arg(path)
                                   .arg(frames - oneByOne)
                                   .arg(frames));
        // Equal messages are folded into one line with a count. The count covers all frames,
        // including those already shown one by one, and keeps the details short even for 100000.
        QCOMPARE(summary.details, QStringLiteral("TILE load error (%1 times)").arg(frames));
        QCOMPARE(summary.caption, QStringLiteral("Marrow"));
        QVERIFY(!summary.question);
    }

    // A file the user protected stays as it is, also when chosen again in Save As.
    void readOnlyTargetIsNotReplaced()
    {
        Shell shell;
        shell.start();
        const QString path = shell.writeStandardSave(QStringLiteral("a.sav"));
        const QByteArray before = fileBytes(path);
        // Set before opening, to show that a protected file can still be opened and changed in the
        // editor.
        QVERIFY(QFile::setPermissions(path, kReadOnly));
        MarrowDocument* document = shell.documents().OpenDocumentFile(path);
        QVERIFY(document != nullptr);
        changeRecords(*document);

        // The document's own path is chosen again, so the refusal must come from the file's
        // protection and not from a different name.
        shell.fileDialog.answers.push_back(path);
        QVERIFY(!shell.documents().OnFileSaveAs(*document));
        QCOMPARE(shell.prompter.texts(), QStringList{accessDenied(path)});
        QCOMPARE(fileBytes(path), before);
        // The write bit is still missing, so the program has not lifted the protection to get its
        // way.
        QVERIFY(!QFile::permissions(path).testFlag(QFileDevice::WriteOwner));
        QVERIFY(document->isModified());
    }

    // The file could be written, but not safely: the user is told about the folder and may
    // save elsewhere; the file is never overwritten in place.
    void folderWithoutNewFilesOffersAnotherPlace_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("another place") << QMessageBox::Yes;
        QTest::newRow("not now") << QMessageBox::No;
    }
    void folderWithoutNewFilesOffersAnotherPlace()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        Shell shell;
        shell.start();
        QVERIFY(QDir(shell.folder.path()).mkdir(QStringLiteral("locked")));
        QVERIFY(QDir(shell.folder.path()).mkdir(QStringLiteral("open")));
        // The file has to be written and opened while the folder still allows it; the lock comes
        // afterwards.
        const auto [path, before, document] = openStandardSave(shell, QStringLiteral("locked/a.sav"));
        QVERIFY(document != nullptr);
        changeRecords(*document);
        // Declared after the shell and so destroyed before it: the folder is writable again by the
        // time the shell's temporary folder is removed.
        const Permissions locked(shell.path(QStringLiteral("locked")), kReadOnlyFolder);

        const QString elsewhere = shell.path(QStringLiteral("open/a.sav"));
        shell.prompter.answers.push_back(answer);
        // Queued for both answers, but with No the dialog is not reached and the file must not
        // appear elsewhere.
        shell.fileDialog.answers.push_back(elsewhere);
        // Saving in the other folder counts as a successful Save, while No leaves the save undone.
        QCOMPARE(shell.documents().OnFileSave(*document), answer == QMessageBox::Yes);

        QCOMPARE(shell.prompter.prompts.size(), 1);
        const Prompt& offer = shell.prompter.prompts.constFirst();
        QCOMPARE(offer.text, QStringLiteral("a.sav cannot be saved because the folder %1 does not allow new files, which "
                                            "saving needs for a moment.\nDo you want to save it in another folder?")
                                 .arg(shell.path(QStringLiteral("locked"))));
        QCOMPARE(offer.buttons, QMessageBox::Yes | QMessageBox::No);
        // The original keeps its bytes with either answer, even when the save went elsewhere.
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(QFile::exists(elsewhere), answer == QMessageBox::Yes);
        // With Yes the document moves to the new file, as after Save As; with No it keeps both its
        // path and its modified state.
        QCOMPARE(document->path(), answer == QMessageBox::Yes ? elsewhere : path);
        QCOMPARE(document->isModified(), answer != QMessageBox::Yes);
    }

    // Save As into a folder that does not exist is refused by the dialog, which asks again.
    void saveAsIntoAMissingFolderIsAnInvalidPath()
    {
        Shell shell;
        shell.start();
        const auto [path, before, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        changeRecords(*document);

        const QString missing = shell.path(QStringLiteral("missing/b.sav"));
        const QString second = shell.path(QStringLiteral("b.sav"));
        // Two answers for one command: the first is refused and the second ends it.
        shell.fileDialog.answers.push_back(missing);
        shell.fileDialog.answers.push_back(second);
        QVERIFY(shell.documents().OnFileSaveAs(*document));

        QCOMPARE(shell.prompter.texts(), QStringList{QStringLiteral("%1 contains an invalid path.").arg(missing)});
        QCOMPARE(shell.fileDialog.requests.size(), 2);
        // The second dialog starts from the refused name, so the user can correct it instead of
        // typing it again.
        QCOMPARE(shell.fileDialog.requests.constLast().fileName, missing);
        // The missing folder must not be created on the user's behalf.
        QVERIFY(!QDir(shell.path(QStringLiteral("missing"))).exists());
        QCOMPARE(document->path(), second);
    }

    void saveOfAVanishedFileAsksForAName()
    {
        Shell shell;
        shell.start();
        const auto [path, before, document] = openStandardSave(shell);
        QVERIFY(document != nullptr);
        // Removed while the document is open, so its path now leads to nothing.
        QVERIFY(QFile::remove(path));

        // The same name is given back, which is allowed and must bring the file into being again.
        shell.fileDialog.answers.push_back(path);
        QVERIFY(shell.documents().OnFileSave(*document));
        // One dialog under the title Save As: a plain Save has turned into one because its file
        // was gone.
        QCOMPARE(shell.fileDialog.requests.size(), 1);
        QCOMPARE(shell.fileDialog.requests.constFirst().title, QStringLiteral("Save As"));
        QVERIFY(QFile::exists(path));
    }
};

// Supplies main() with a QApplication, which the windows need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DocManagerTest)
#include "DocManagerTest.moc"
