// The application around the form: start-up, menus, window titles, child windows and
// files that reach the editor from outside.

#include "CChildFrame.h"
#include "CDocManagerEx.h"
#include "CMainFrame.h"
#include "CMarrowApp.h"
#include "CMarrowView.h"
#include "MarrowDocument.h"
#include "ShellTestSupport.h"
#include "SingleInstance.h"
#include "support/LaterSaveBuilder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QtEndian>

#include <optional>

using namespace shelltest;
using Command = CMainFrame::Command;

namespace {

// The last character is a single ellipsis, unlike the three dots of "&Open...", so the text is
// decoded from UTF-8. Both menu comparisons share it.
const QString kChooseGameFolder = QString::fromUtf8("Choose the game's &folder…");

// Titles keep their mnemonic ampersands and menu bar order, so expected lists must spell "&File".
// Visibility is not looked at: a menu that is merely hidden would still be listed.
QStringList menuTitles(const QMainWindow& window)
{
    QStringList titles;
    for (QAction* menu : window.menuBar()->actions())
        titles.append(menu->text());
    return titles;
}

// Matches the exact title, ampersand included, and gives null when there is none. shownEntries()
// dereferences the result, so pass it only titles that are in the bar.
QMenu* menu(const QMainWindow& window, const QString& title)
{
    for (QAction* entry : window.menuBar()->actions()) {
        if (entry->text() == title)
            return entry->menu();
    }
    return nullptr;
}

// The entries a user sees, with "-" for a separator.
QStringList shownEntries(const QMenu* menu)
{
    QStringList entries;
    for (QAction* entry : menu->actions()) {
        // Separators are tested first and listed whatever their visibility; hidden ordinary
        // entries are left out.
        if (entry->isSeparator())
            entries.append(QStringLiteral("-"));
        else if (entry->isVisible())
            entries.append(entry->text());
    }
    return entries;
}

// Sends the enter and drop events straight to the target at its middle, so no window system takes
// part. The enter comes first, as in a real drag.
void dropFiles(QWidget& target, const QStringList& files)
{
    // The events hold only a pointer to this object. It can live on the stack because sendEvent()
    // delivers before returning.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls.append(QUrl::fromLocalFile(file));
    mime.setUrls(urls);
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

// Presses the left button at from, moves to to and releases there, as a user's drag.
void drag(QWidget& widget, QPoint from, QPoint to)
{
    // A move event names no button that caused it; the buttons argument says which are held. That
    // is what separates hovering from dragging.
    auto move = [&widget](QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    };
    move(from, Qt::NoButton);  // hovering is what picks the border under the pointer
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    // The left button is reported as held here, otherwise the move would count as hovering and
    // nothing would be dragged.
    move(to, Qt::LeftButton);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, to);
}

} // namespace

// Lets QTest carry this enum in a data column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(SingleInstanceServer::Decoded)

class ShellTest : public QObject {
    Q_OBJECT

private slots:
    // Many shells open and close in this one process. Without this, closing the last window would
    // ask the application to quit in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void startUpFindsTheSavesFolder_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("savesFolder");  // created in the game's folder; empty: none
        QTest::newRow("no game") << false << "";
        QTest::newRow("game with saves") << true << "saves";
        // The upper-case spelling must be found too, and the reported path keeps it, since the
        // expected value is built from the same name.
        QTest::newRow("game with SAVES") << true << "SAVES";
        // A game without the folder must give the same empty result as no game.
        QTest::newRow("game without a saves folder") << true << "";
    }
    void startUpFindsTheSavesFolder()
    {
        QFETCH(bool, installed);
        QFETCH(QString, savesFolder);
        QTemporaryDir game;
        QString expected;
        // When no folder is made, expected stays a null string, which compares equal to an empty
        // one.
        if (!savesFolder.isEmpty()) {
            QVERIFY(QDir(game.path()).mkdir(savesFolder));
            expected = QDir(game.path()).filePath(savesFolder);
        }
        // Set before the shell exists, so start-up already sees it. An empty value stands for no
        // installed game.
        qputenv("MARROW_GAME_DIR", installed ? QFile::encodeName(game.path()) : QByteArray());
        // QVERIFY and QCOMPARE return from the function when they fail, so the variable is cleared
        // by a guard rather than by a last statement.
        const auto restore = qScopeGuard([] { qputenv("MARROW_GAME_DIR", QByteArray()); });

        Shell shell;
        shell.start();
        QCOMPARE(shell.app().GetSavesDir(), expected);
        QVERIFY(shell.openDocuments().isEmpty());  // start-up makes no empty document
        QVERIFY(shell.frame().isVisible());

        // No answer is scripted, so the dialog yields no file. What counts is the request it
        // recorded, and that no document opens.
        shell.frame().action(Command::Open)->trigger();
        QCOMPARE(shell.fileDialog.requests.size(), 1);
        const FileDialogRequest request = shell.fileDialog.requests.constFirst();
        QCOMPARE(request.mode, FileDialogMode::Open);
        QCOMPARE(request.title, QStringLiteral("Open"));
        QCOMPARE(request.directory, expected);
        QCOMPARE(request.nameFilters, QStringList{QStringLiteral("Marro Files (*.sav)")});
        QVERIFY(shell.openDocuments().isEmpty());

        // The real dialog, set up from that request, starts there and offers only saves.
        QFileDialog dialog;
        QtFileDialog::configure(dialog, request);
        // Without a saves folder the dialog starts wherever Qt puts it, so there is no fixed place
        // to compare.
        if (!expected.isEmpty())
            QCOMPARE(dialog.directory().absolutePath(), expected);
        QCOMPARE(dialog.nameFilters(), request.nameFilters);
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    }

    void saveDialogStartsAtTheDocument()
    {
        Shell shell;
        shell.start();
        // The folder has to exist for the real dialog to enter it.
        QVERIFY(QDir(shell.folder.path()).mkdir(QStringLiteral("saves")));
        FileDialogRequest request;
        request.mode = FileDialogMode::Save;
        request.title = QStringLiteral("Save As");
        // The directory and the file name point to different folders. The file name's folder must
        // win, so a document is offered where it already lives.
        request.directory = shell.path(QStringLiteral("elsewhere"));
        request.fileName = shell.path(QStringLiteral("saves/rome.sav"));
        request.nameFilters = QStringList{QStringLiteral("Marro Files (*.sav)")};
        request.defaultSuffix = QStringLiteral("sav");
        QFileDialog dialog;
        QtFileDialog::configure(dialog, request);
        QCOMPARE(dialog.directory().absolutePath(), shell.path(QStringLiteral("saves")));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("sav"));
        // The dialog itself must keep asking before an existing file is replaced.
        QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
    }

    void menusFollowTheFirstAndLastDocument()
    {
        Shell shell;
        shell.start();
        CMainFrame& frame = shell.frame();
        // Edit and Window belong to documents: they must be absent before the first one opens and
        // again after the last one closes.
        const QStringList noDocument{QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&Help")};
        const QStringList withDocument{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&View"),
                                       QStringLiteral("&Window"), QStringLiteral("&Help")};
        QCOMPARE(menuTitles(frame), noDocument);
        // With nothing opened yet, a "Recent File" entry holds the place that the numbered paths
        // take later.
        QCOMPARE(shownEntries(menu(frame, QStringLiteral("&File"))),
                 (QStringList{"&Open...", "-", kChooseGameFolder, "-", "Recent File", "-", "E&xit"}));
        QVERIFY(!frame.action(Command::Save)->isEnabled());
        QCOMPARE(frame.windowTitle(), QStringLiteral("Marrow"));

        const QString a = shell.writeStandardSave(QStringLiteral("a.sav"));
        const QString b = shell.writeStandardSave(QStringLiteral("b.sav"));
        MarrowDocument* first = shell.documents().OpenDocumentFile(a);
        QCOMPARE(menuTitles(frame), withDocument);
        // Opening a.sav brings in the document commands and puts its full path in the recent list
        // under the mnemonic 1.
        QCOMPARE(shownEntries(menu(frame, QStringLiteral("&File"))),
                 (QStringList{"&Open...", "&Close", "&Save", "Save &As...", "&Export Map...", "-", kChooseGameFolder, "-",
                              QStringLiteral("&1 ") + a, "-", "E&xit"}));
        QCOMPARE(shownEntries(menu(frame, QStringLiteral("&Window"))),
                 (QStringList{"&New Window", "&Cascade", "&Tile", "&Arrange Icons"}));
        // These entries are present but stay disabled even while a document is open.
        for (Command inert : {Command::Undo, Command::Cut, Command::Copy, Command::Paste, Command::Print})
            QVERIFY(!frame.action(inert)->isEnabled());
        QVERIFY(frame.action(Command::Save)->isEnabled());
        QCOMPARE(frame.windowTitle(), QStringLiteral("Marrow - a.sav"));

        MarrowDocument* second = shell.documents().OpenDocumentFile(b);
        QCOMPARE(frame.windowTitle(), QStringLiteral("Marrow - b.sav"));
        // One of two documents closes. The document menus must stay and the title must fall back
        // to the one that remains.
        shell.documents().OnFileClose(*second);
        settle();
        QCOMPARE(menuTitles(frame), withDocument);
        QCOMPARE(frame.windowTitle(), QStringLiteral("Marrow - a.sav"));

        // The last document goes, and everything must return to the state checked at start-up.
        shell.documents().OnFileClose(*first);
        settle();
        QCOMPARE(menuTitles(frame), noDocument);
        QVERIFY(!frame.action(Command::Save)->isEnabled());
        QCOMPARE(frame.windowTitle(), QStringLiteral("Marrow"));
    }

    void childTitlesNumberTheWindowsOfADocument()
    {
        Shell shell;
        shell.start();
        MarrowDocument* document = shell.documents().OpenDocumentFile(shell.writeStandardSave(QStringLiteral("a.sav")));
        QVERIFY(document != nullptr);
        // A lone window carries no number. "[*]" is Qt's placeholder for the modified mark, and
        // windowTitle() returns it unreplaced.
        QCOMPARE(shell.frames().constFirst()->windowTitle(), QStringLiteral("a.sav[*]"));

        shell.frame().action(Command::NewWindow)->trigger();
        // Numbers follow the order of this list: the first window becomes :1 as soon as a second
        // one exists.
        QList<CChildFrame*> frames = shell.documents().frames(*document);
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0]->windowTitle(), QStringLiteral("a.sav:1[*]"));
        QCOMPARE(frames[1]->windowTitle(), QStringLiteral("a.sav:2[*]"));
        // The main window names the document, not one of its windows, so no number appears here.
        QCOMPARE(shell.frame().windowTitle(), QStringLiteral("Marrow - a.sav"));
        // Each window has a view of its own on the shared document.
        QVERIFY(&frames[1]->view() != &frames[0]->view());

        // The change goes into the document directly, past both forms. The flag set next must then
        // reach both windows.
        document->doc().Early().RetirementYear += 1;
        document->setModified(true);
        QVERIFY(frames[0]->isWindowModified() && frames[1]->isWindowModified());

        // Not the last window: it closes without a question, the document stays.
        QVERIFY(frames[0]->close());
        settle();
        QVERIFY(shell.prompter.prompts.isEmpty());
        // Fetched again because the earlier list still holds the pointer of the window just
        // closed.
        frames = shell.documents().frames(*document);
        QCOMPARE(frames.size(), 1);
        // Back to one window, so the number disappears from the title.
        QCOMPARE(frames[0]->windowTitle(), QStringLiteral("a.sav[*]"));
    }

    void childWindowCannotBeResized()
    {
        Shell shell;
        shell.start();
        QVERIFY(shell.documents().OpenDocumentFile(shell.writeStandardSave(QStringLiteral("a.sav"))) != nullptr);
        CChildFrame* frame = shell.frames().constFirst();
        QVERIFY(frame->isVisible());
        // The form must fit wholly inside the frame; as the user cannot enlarge the window, a
        // clipped part would be out of reach.
        QVERIFY(frame->contentsRect().contains(frame->view().geometry()));
        // Equal minimum and maximum sizes are what fix the window's size.
        QCOMPARE(frame->minimumSize(), frame->maximumSize());

        // The same drag on the corner of an ordinary sub-window does resize it.
        QMdiSubWindow* plain = shell.frame().mdiArea().addSubWindow(new QWidget);
        plain->resize(300, 200);
        plain->show();
        // The ordinary window goes first as a control. If the simulated drag could not resize it,
        // an unchanged child window would prove nothing.
        QMdiSubWindow* windows[] = {plain, frame};
        for (QMdiSubWindow* window : windows) {
            const QSize before = window->size();
            // Two pixels inside the bottom-right corner lies on the border. For a 300 x 200 window
            // the drag runs from (298, 198) to (358, 238).
            const QPoint corner(window->width() - 2, window->height() - 2);
            drag(*window, corner, corner + QPoint(60, 40));
            if (window == plain)
                QVERIFY2(window->size() != before, "the drag does not reach the border");
            else
                QCOMPARE(window->size(), before);
        }
    }

    // The child windows keep their size; tiling places them without the main window
    // growing, and the area scrolls to those that do not fit.
    void tileKeepsTheMainWindowsSize_data()
    {
        // Two windows and thirteen cover a small set and a crowded one. The checks derive from the
        // sizes found at run time, so they hold on screens of different widths.
        QTest::addColumn<int>("windows");
        QTest::newRow("two") << 2;
        QTest::newRow("thirteen") << 13;
    }
    void tileKeepsTheMainWindowsSize()
    {
        QFETCH(int, windows);
        Shell shell;
        shell.start();
        CMainFrame& frame = shell.frame();
        // Taken before a child exists, so growth caused by opening windows is caught as well as
        // growth caused by tiling.
        const QSize before = frame.size();
        // Each file gets its own name, since a save that is already open would not open a second
        // time.
        for (int i = 0; i < windows; ++i)
            QVERIFY(shell.documents().OpenDocumentFile(shell.writeStandardSave(QStringLiteral("%1.sav").arg(i))) != nullptr);
        const QList<CChildFrame*> children = shell.frames();
        const QSize childSize = children.constFirst()->size();

        frame.action(Command::Tile)->trigger();
        // Lets the new positions take effect before they are measured.
        QCoreApplication::processEvents();

        QCOMPARE(frame.size(), before);
        QRegion covered;
        for (CChildFrame* child : children) {
            QCOMPARE(child->size(), childSize);
            // Each tile is checked against the region of those before it and then added to it, so
            // every pair is covered.
            QVERIFY2(!covered.intersects(child->geometry()), "tiles overlap");
            covered += child->geometry();
        }
        const QRect viewport = frame.mdiArea().viewport()->rect();
        // Tiles may run over downwards but not sideways, except that one child may be wider than
        // the area. With children 450 wide, an area of 1000 allows at most 1000, and an area of
        // 400 allows 450.
        QVERIFY(covered.boundingRect().width() <= std::max(viewport.width(), childSize.width()));
        // Tiles beyond the visible area must be reachable, so the vertical bar needs a range.
        if (!viewport.contains(covered.boundingRect()))
            QVERIFY(frame.mdiArea().verticalScrollBar()->maximum() > 0);
        // The workspace's width is used, and the window the user works in (the last
        // opened) is in view.
        if (viewport.width() >= 2 * childSize.width() && windows > 1)
            QVERIFY(covered.boundingRect().width() >= 2 * childSize.width());
        // Child geometry is relative to the viewport and moves with scrolling, so this holds only
        // if the area has scrolled to the last opened window.
        QVERIFY(viewport.contains(children.constLast()->geometry()));

        // Cascade starts at the top-left of the workspace, with nothing left to scroll to
        // above or left of it.
        frame.action(Command::Cascade)->trigger();
        // Scroll bars and positions are read after pending events have run, as with tiling.
        QCoreApplication::processEvents();
        QCOMPARE(frame.mdiArea().verticalScrollBar()->value(), frame.mdiArea().verticalScrollBar()->minimum());
        QCOMPARE(frame.mdiArea().horizontalScrollBar()->value(), frame.mdiArea().horizontalScrollBar()->minimum());
        // Starts at the bottom of the area and takes the smallest y. A result of 0 means that the
        // topmost window touches the upper edge, neither below it nor cut off above.
        int top = viewport.height();
        for (CChildFrame* child : children)
            top = std::min(top, child->y());
        QCOMPARE(top, 0);
    }

    // Only the sizing border is gone: the maximize button fills the area and restoring
    // gives the form's size back.
    void childWindowMaximizes()
    {
        Shell shell;
        shell.start();
        QVERIFY(shell.documents().OpenDocumentFile(shell.writeStandardSave(QStringLiteral("a.sav"))) != nullptr);
        CChildFrame* child = shell.frames().constFirst();
        // Kept so the size after restoring can be compared with the exact size before maximising.
        const QSize normal = child->size();
        QVERIFY(child->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

        child->showMaximized();
        QCoreApplication::processEvents();
        // The fixed size must give way here: while maximised, the area decides the size and not
        // the form.
        QCOMPARE(child->size(), shell.frame().mdiArea().viewport()->size());
        child->showNormal();
        QCoreApplication::processEvents();
        QCOMPARE(child->size(), normal);
    }

    // A save opened while the user works in a maximised window opens maximised too,
    // filling the area, in front.
    void openingBesideAMaximisedWindow()
    {
        Shell shell;
        shell.start();
        QVERIFY(shell.documents().OpenDocumentFile(shell.writeStandardSave(QStringLiteral("a.sav"))) != nullptr);
        shell.frames().constFirst()->showMaximized();
        QCoreApplication::processEvents();
        QVERIFY(shell.documents().OpenDocumentFile(shell.writeStandardSave(QStringLiteral("b.sav"))) != nullptr);
        QCoreApplication::processEvents();
        // The new window must be the active one and must not be the window that was maximised
        // first.
        CChildFrame* added = shell.documents().activeFrame();
        QVERIFY(added != nullptr && added != shell.frames().constFirst());
        QVERIFY(added->isMaximized());
        // Position and size both count: a window of the right size but shifted would leave part of
        // the area bare.
        QCOMPARE(added->geometry(), QRect(QPoint(0, 0), shell.frame().mdiArea().viewport()->size()));
        QVERIFY(added->view().isVisible());

        // Restored, it has the form's size again.
        added->showNormal();
        QCoreApplication::processEvents();
        // Equal limits show that the fixed size, lifted for maximising, is in force again.
        QCOMPARE(added->minimumSize(), added->maximumSize());
    }

    // A file this user may not write says so in the title, and Save says why it asks for
    // another name.
    void saveOfAFileReadOnlyOnDisk()
    {
        Shell shell;
        shell.start();
        const QString path = shell.writeStandardSave(QStringLiteral("locked.sav"));
        // Write permission goes before the file is opened, so the title can show it from the
        // start.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // An account with full rights can write the file anyway. The situation under test then
        // does not arise, so the test is skipped rather than failed.
        if (QFileInfo(path).isWritable())
            QSKIP("this user writes files that are read-only (root)");
        MarrowDocument* document = shell.documents().OpenDocumentFile(path);
        QVERIFY(document != nullptr);
        QCOMPARE(shell.frames().constFirst()->windowTitle(), QStringLiteral("locked.sav (read-only)[*]"));
        // Save stays enabled, unlike for a save that cannot be followed to its end: the content
        // may be edited, only this file cannot take it.
        QVERIFY(shell.frame().action(Command::Save)->isEnabled());

        // An empty optional is a cancelled dialog, so this Save must report failure.
        shell.fileDialog.answers.push_back(std::nullopt);
        QVERIFY(!shell.documents().OnFileSave(*document));
        QCOMPARE(shell.prompter.prompts.size(), 1);
        QVERIFY(shell.prompter.prompts.constFirst().text.contains(QStringLiteral("read-only")));
        // One explanation, then one dialog in Save mode: the command turns into Save As.
        QCOMPARE(shell.fileDialog.requests.size(), 1);
        QCOMPARE(shell.fileDialog.requests.constFirst().mode, FileDialogMode::Save);

        const QString copy = shell.path(QStringLiteral("copy.sav"));
        // The second attempt gets a name and must succeed with the same document, showing that the
        // cancelled one did no lasting harm.
        shell.fileDialog.answers.push_back(copy);
        QVERIFY(shell.documents().OnFileSave(*document));
        QVERIFY(QFile::exists(copy));
        // The document now belongs to the copy, so the title changes its name and drops the
        // read-only note.
        QCOMPARE(shell.frames().constFirst()->windowTitle(), QStringLiteral("copy.sav[*]"));
    }

    // A save without race names says where they come from; the folder the user names is
    // kept and gives the names of that save and of every save after it, unless
    // MARROW_GAME_DIR names another.
    void choosingTheGamesFolderGivesTheNames()
    {
        // The chosen folder is kept in the settings, so a leftover from an earlier run would
        // supply names too soon. The guard clears them again even when a check fails.
        clearSettings();
        const auto restoreSettings = qScopeGuard([] { clearSettings(); });
        Shell shell;
        shell.start();
        // Creates a folder with Conquests/rules.biq in it and returns its path. The file is made
        // to fit a save without tables, the kind opened below, and carries the given race names.
        const auto installWithRaces = [&shell](const QString& name, const std::vector<std::string>& races) {
            const QString install = shell.path(name);
            QDir().mkpath(install + QStringLiteral("/Conquests"));
            marrow::test::LaterRulesPlan save;
            save.tables = false;
            const marrow::test::LaterRulesPlan rules = marrow::test::fittingRulesFile(save, races);
            shell.writeFile(name + QStringLiteral("/Conquests/rules.biq"), marrow::test::laterRulesBlock(rules));
            return install;
        };
        // Saves list entries 1 and 2 of such a set, so Vikings and Zulus are expected here, while
        // Barbarians and Celts do not show.
        const QString install = installWithRaces(QStringLiteral("game"), {"Barbarians", "Vikings", "Zulus", "Celts"});
        marrow::test::LaterSavePlan plan;
        // Without its tables the save has no race names of its own and depends on the rules file.
        plan.rules.tables = false;
        const QString first = shell.writeFile(QStringLiteral("first.sav"), marrow::test::buildLaterSave(plan));
        QVERIFY(shell.documents().OpenDocumentFile(first) != nullptr);
        // Reads the active form afresh on each call, because the active document changes during
        // the test. Gives the listed names and whether the missing-names note is showing.
        const auto shown = [&shell]() {
            const CMarrowView& form = shell.documents().activeFrame()->view();
            QStringList names;
            const auto* list = form.findChild<QListWidget*>(QStringLiteral("list1009"));
            for (int i = 0; i < list->count(); ++i)
                names.append(list->item(i)->text());
            // isHidden() reports the label's own state. isVisible() would also be false when a
            // parent window is not shown.
            return std::make_pair(names, !form.findChild<QLabel*>(QStringLiteral("missingNames"))->isHidden());
        };
        QCOMPARE(shown().second, true);
        QVERIFY(!shown().first.contains(QStringLiteral("Vikings")));

        shell.fileDialog.answers.push_back(install);
        shell.frame().action(Command::ChooseGameFolder)->trigger();
        QCOMPARE(shell.fileDialog.requests.constLast().mode, FileDialogMode::Folder);
        QCOMPARE(QSettings().value(QStringLiteral("Game Folder")).toString(), install);
        // The save that is already open must take the names and drop its note without being
        // reopened.
        QCOMPARE(shown(), std::make_pair(QStringList{"Vikings", "Zulus"}, false));

        const QString second = shell.writeFile(QStringLiteral("second.sav"), marrow::test::buildLaterSave(plan));
        QVERIFY(shell.documents().OpenDocumentFile(second) != nullptr);
        // The second save gets its names on opening, from the remembered folder and without
        // another choice.
        QCOMPARE(shown().first, (QStringList{"Vikings", "Zulus"}));

        const QString other = installWithRaces(QStringLiteral("other"), {"Barbarians", "Romans", "Greeks", "Gauls"});
        // The stored folder still names the first install, so Romans and Greeks below show that
        // the variable comes before the setting.
        qputenv("MARROW_GAME_DIR", other.toLocal8Bit());
        // Also covers the second change of the variable further down.
        const auto restoreEnvironment = qScopeGuard([] { qputenv("MARROW_GAME_DIR", QByteArray()); });
        const QString third = shell.writeFile(QStringLiteral("third.sav"), marrow::test::buildLaterSave(plan));
        QVERIFY(shell.documents().OpenDocumentFile(third) != nullptr);
        QCOMPARE(shown().first, (QStringList{"Romans", "Greeks"}));

        // Another game's rules file names nothing, and the note says why.
        QDir().mkpath(shell.path(QStringLiteral("misfit/Conquests")));
        marrow::test::LaterRulesPlan reduced;
        reduced.tables = false;
        marrow::test::LaterRulesPlan otherGame = marrow::test::fittingRulesFile(reduced, {"B", "Huns", "Goths", "Vandals"});
        // The one count that differs from the save, which has 83. A single mismatch must be enough
        // to reject the file.
        otherGame.techs = 91;
        shell.writeFile(QStringLiteral("misfit/Conquests/rules.biq"), marrow::test::laterRulesBlock(otherGame));
        // Replaces the previous value, so the fourth save meets the unfitting file and not the one
        // that worked.
        qputenv("MARROW_GAME_DIR", shell.path(QStringLiteral("misfit")).toLocal8Bit());
        const QString fourth = shell.writeFile(QStringLiteral("fourth.sav"), marrow::test::buildLaterSave(plan));
        QVERIFY(shell.documents().OpenDocumentFile(fourth) != nullptr);
        QCOMPARE(shown().second, true);
        QVERIFY(!shown().first.contains(QStringLiteral("Huns")));
        const auto* note = shell.documents().activeFrame()->view().findChild<QLabel*>(QStringLiteral("missingNames"));
        // The note must give the table and both counts, so a user can tell that the folder belongs
        // to a different game.
        QVERIFY2(note->text().contains(QStringLiteral("rules.biq does not fit this save: technologies 91 (save 83)")),
                 qPrintable(note->text()));
    }

    void toolbarAndStatusBarShowAndHide()
    {
        Shell shell;
        shell.start();
        CMainFrame& frame = shell.frame();
        QAction* toolbar = frame.action(Command::ToggleToolBar);
        QAction* statusBar = frame.action(Command::ToggleStatusBar);
        QVERIFY(toolbar->isChecked() && statusBar->isChecked());

        toolbar->trigger();
        // isHidden() is compared rather than isVisible(), so the result depends on the bar itself
        // and not on the window around it.
        QVERIFY(frame.toolBar()->isHidden());
        QVERIFY(!toolbar->isChecked());
        toolbar->trigger();
        QVERIFY(!frame.toolBar()->isHidden());
        // Hidden another way (the window's context menu), the check mark follows.
        frame.toolBar()->hide();
        // The action was not triggered this time, so the mark has to follow the bar's real state.
        QVERIFY(!toolbar->isChecked());

        statusBar->trigger();
        QVERIFY(frame.statusBar()->isHidden());
        QVERIFY(!statusBar->isChecked());
    }

    void filesFromOutsideOpenOnce_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("command line") << "command line";
        QTest::newRow("dropped on the window") << "drop";
        QTest::newRow("dropped on a form") << "drop on form";
        QTest::newRow("second start") << "second start";
        QTest::newRow("second start, relative name") << "second start, relative";
    }
    void filesFromOutsideOpenOnce()
    {
        // The route is plain text and is matched by its beginning and end below, so a renamed row
        // must keep those parts.
        QFETCH(QString, route);
        Shell shell;
        const QString a = shell.writeStandardSave(QStringLiteral("a.sav"));
        const QString b = shell.writeStandardSave(QStringLiteral("b.sav"));
        // The relative route changes the folder of the whole process, so the old one is put back
        // however the test ends.
        const QString previousFolder = QDir::currentPath();
        const auto restore = qScopeGuard([&previousFolder] { QDir::setCurrent(previousFolder); });

        // One way in for the routes that work on a running editor. The command line is missing
        // here because its files are given at start.
        auto deliver = [&](const QStringList& files) {
            if (route == QStringLiteral("drop")) {
                dropFiles(shell.frame(), files);
            } else if (route == QStringLiteral("drop on form")) {
                dropFiles(shell.frames().constFirst()->view(), files);
            } else if (route.startsWith(QStringLiteral("second start"))) {
                QStringList names = files;
                if (route.endsWith(QStringLiteral("relative"))) {
                    // A relative name means something only in the folder of the start that sends
                    // it. Moving into the saves' folder and stripping the path imitates a user
                    // starting the editor there.
                    QDir::setCurrent(shell.folder.path());
                    for (QString& name : names)
                        name = QFileInfo(name).fileName();
                }
                QVERIFY(handOverFromAnotherStart(shell.instanceName(), names));
            }
        };

        if (route == QStringLiteral("command line")) {
            shell.start({a, b});
        } else {
            shell.start();
            // A drop on a form needs a form, so b.sav is opened first. It is then delivered again
            // with a.sav and must not open twice.
            if (route == QStringLiteral("drop on form"))
                QVERIFY(shell.documents().OpenDocumentFile(b) != nullptr);
            deliver({a, b});
        }
        // Files handed over by another start arrive through the event loop, so the count is waited
        // for rather than read once.
        QTRY_COMPARE(shell.openDocuments().size(), 2);
        // Documents are listed in opening order: b.sav comes first when it was opened to receive
        // the drop, a.sav on the other routes.
        QCOMPARE(shell.openDocuments()[0]->path(), route == QStringLiteral("drop on form") ? b : a);

        if (route != QStringLiteral("command line")) {
            // Again: the window that shows it comes forward, nothing opens twice.
            QCOMPARE(shell.activeDocument()->path(), b);
            deliver({a});
            QTRY_COMPARE(shell.activeDocument()->path(), a);
            QCOMPARE(shell.openDocuments().size(), 2);
            QCOMPARE(shell.frames().size(), 2);
        }
        QVERIFY(shell.prompter.prompts.isEmpty());
    }

    // While the exit asks its questions the editor takes no files: the later start opens
    // its own window instead of handing over a file that would never be opened.
    void handOverDuringTheExitQuestion_data()
    {
        // No lets the exit go on without saving, Cancel calls it off.
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("exit goes on") << QMessageBox::No;
        QTest::newRow("exit cancelled") << QMessageBox::Cancel;
    }
    void handOverDuringTheExitQuestion()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        Shell shell;
        shell.start();
        const QString a = shell.writeStandardSave(QStringLiteral("a.sav"));
        const QString b = shell.writeStandardSave(QStringLiteral("b.sav"));
        MarrowDocument* document = shell.documents().OpenDocumentFile(a);
        QVERIFY(document != nullptr);
        // An unmodified document would close without a question, and whileAsking would not run.
        document->setModified(true);

        // Optional, so that a question that was not asked (empty) differs from a refused hand-over
        // (false).
        std::optional<bool> takenWhileAsking;
        // Runs inside ask(), at the moment when the exit is undecided, and plays the part of a
        // second start.
        shell.prompter.whileAsking = [&] { takenWhileAsking = handOverFromAnotherStart(shell.instanceName(), {b}); };
        shell.prompter.answers.push_back(answer);
        // close() returns true only if the window really closed, which must follow the answer.
        QCOMPARE(shell.frame().close(), answer == QMessageBox::No);
        // The callback holds references to local variables and is meant for this one question, so
        // it is removed at once.
        shell.prompter.whileAsking = nullptr;

        QCOMPARE(takenWhileAsking, std::optional<bool>(false));
        settle();
        // After No nothing is left open, and b.sav has not slipped in. After Cancel a.sav remains
        // alone.
        QCOMPARE(shell.openDocuments().size(), answer == QMessageBox::No ? 0 : 1);
        if (answer == QMessageBox::Cancel) {
            // Once the exit is off, files are taken again.
            QVERIFY(handOverFromAnotherStart(shell.instanceName(), {b}));
            // Now a.sav and b.sav are both open.
            QTRY_COMPARE(shell.openDocuments().size(), 2);
        }
    }

    void secondStartFindsNoEditorOrAStaleSocket()
    {
        Shell shell;
        // The shell is built but not started, so nobody listens under its name. The short limit
        // keeps the failed attempt from slowing the run.
        QVERIFY(!handOverFromAnotherStart(shell.instanceName(), {}, 500));
        // An editor that died left its socket behind; the next one takes the name over.
        shell.writeFile(QStringLiteral("instance.socket"), {'x'});
        // Starting after the leftover file is in place is the point: the editor has to replace it
        // and still listen under that name.
        shell.start();
        const QString a = shell.writeStandardSave(QStringLiteral("a.sav"));
        QVERIFY(handOverFromAnotherStart(shell.instanceName(), {a}));
        QTRY_COMPARE(shell.openDocuments().size(), 1);
    }

    void handOverMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<SingleInstanceServer::Decoded>("result");
        QTest::addColumn<QStringList>("files");
        using Decoded = SingleInstanceServer::Decoded;
        // The second name holds a space and letters outside ASCII, both of which must survive
        // encoding and decoding.
        const QStringList two{QStringLiteral("/saves/a.sav"), QStringLiteral("/saves/Ünïcode b.sav")};
        const QByteArray message = SingleInstanceServer::encode(two);
        // Header by hand: the four letters, then the payload size as four bytes with the highest
        // first. It claims one byte more than the limit and carries no payload.
        QByteArray oversized("MRW1");
        quint32 size = 0;
        qToBigEndian(static_cast<quint32>(SingleInstanceServer::kMaxPayload + 1), &size);
        oversized.append(reinterpret_cast<const char*>(&size), sizeof(size));

        QTest::newRow("two files") << message << Decoded::Complete << two;
        // An empty list is a complete message and not an error.
        QTest::newRow("no files") << SingleInstanceServer::encode({}) << Decoded::Complete << QStringList{};
        // decode() keeps absolute paths only, since the receiver does not know the sender's
        // folder. The sender must therefore resolve names before encoding.
        QTest::newRow("relative names dropped")
            << SingleInstanceServer::encode({QStringLiteral("a.sav"), QStringLiteral("/b.sav")}) << Decoded::Complete
            << QStringList{QStringLiteral("/b.sav")};
        // One byte short must mean wait for more, since a message may arrive in pieces.
        QTest::newRow("cut short") << message.chopped(1) << Decoded::Incomplete << QStringList{};
        // Three bytes do not even fill the opening mark, yet they match it so far, so the verdict
        // stays open.
        QTest::newRow("header cut short") << message.first(3) << Decoded::Incomplete << QStringList{};
        QTest::newRow("another protocol") << QByteArray("GET / HTTP/1.0\r\n") << Decoded::Invalid << QStringList{};
        // Rejected from the header alone. Calling it incomplete would leave the receiver waiting
        // for a payload that it must not accept.
        QTest::newRow("size beyond the limit") << oversized << Decoded::Invalid << QStringList{};
        // A connection carries one message, so anything after it makes the whole invalid.
        QTest::newRow("bytes after the message") << message + "x" << Decoded::Invalid << QStringList{};
    }
    void handOverMessages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(SingleInstanceServer::Decoded, result);
        QFETCH(QStringList, files);
        QStringList decoded;
        QCOMPARE(SingleInstanceServer::decode(bytes, decoded), result);
        // The list is compared for complete messages only; for the other results this test makes
        // no demand on its content.
        if (result == SingleInstanceServer::Decoded::Complete)
            QCOMPARE(decoded, files);
    }

    void garbageOnTheSocketIsIgnored()
    {
        Shell shell;
        shell.start();
        QLocalSocket intruder;
        intruder.connectToServer(shell.instanceName());
        QVERIFY(intruder.waitForConnected(1000));
        intruder.write("GET / HTTP/1.0\r\n\r\n");
        QVERIFY(intruder.waitForBytesWritten(1000));
        // Waiting here also runs the event loop, which the editor needs because it lives in the
        // same process as this client.
        QTRY_COMPARE(intruder.state(), QLocalSocket::UnconnectedState);  // the editor hung up

        const QString a = shell.writeStandardSave(QStringLiteral("a.sav"));
        // The bad connection must not stop the server: a proper hand-over afterwards still gets
        // through.
        QVERIFY(handOverFromAnotherStart(shell.instanceName(), {a}));
        QTRY_COMPARE(shell.openDocuments().size(), 1);
        // The user is not bothered with a message about the rejected connection.
        QVERIFY(shell.prompter.prompts.isEmpty());
    }
};


// Supplies main(). The moc include below it is required because the class with Q_OBJECT is defined
// in this source and not in a header.
QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
