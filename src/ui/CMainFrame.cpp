/*
 * Builds the main window around an MDI area and joins its menus, toolbar, status bar and keys to
 * the document manager, which does the opening, saving and closing. createActions must run first,
 * because it fills the table and lists from which the menus and the toolbar take their actions.
 * After that updateActions works out again what is enabled, ticked and titled whenever a document
 * is opened, closed, activated or changed. Files dropped or handed in pass through a queue that
 * waits while a modal dialog is up, and closeEvent empties that queue before it lets the program
 * end. The window also carries a chosen square between a document's map window and its game
 * window.
 */
#include "CMainFrame.h"

#include "CChildFrame.h"
#include "CDocManagerEx.h"
#include "CGameWindow.h"
#include "CMapWindow.h"
#include "KeyLockIndicators.h"
#include "MarrowDocument.h"
#include "RecentFileList.h"
#include "ShellIcons.h"
#include "rules/NameEncoding.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QMimeData>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {

// Widest a recent path may be drawn in the File menu, in pixels of the window's font.
constexpr int kRecentFileTextWidth = 420;
// Pause before looking again whether a modal dialog has gone, in milliseconds.
constexpr int kModalRetryMs = 200;

// Gives the paths of the local files in dragged data, in their order there. Web addresses are
// passed over, so the list can be empty even when the data holds URLs; eventFilter takes an empty
// list as a drag it should leave alone.
QStringList localFiles(const QMimeData* mime)
{
    QStringList files;
    if (mime == nullptr || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

// The text holds characters outside ASCII, such as the ellipsis, so it has to be read as UTF-8, as
// showHelp does.
const char* const kHelpPage = R"(
<h2>Marrow</h2>
<p>Marrow changes a few values in a saved game and writes the save back.</p>
<h3>Opening a save</h3>
<p>Choose <b>File &gt; Open</b> (Ctrl+O), pick one of the recent files at the bottom of the
<b>File</b> menu, or drop a save file on the window. The Open dialog starts in the game's
<i>Saves</i> folder when the game is installed. Each save opens in a window of its own;
opening a save that is already open brings its window forward.</p>
<h3>Editing</h3>
<ul>
<li><b>Retirement</b>: step the turn with the arrows; the year follows.</li>
<li><b>Victory Conditions</b> and <b>Multi</b>: tick or untick.</li>
<li><b>Civs</b>: select a civilisation to see its gold; type a new amount, or tick
<b>Player</b> to make it the human player's civilisation.</li>
<li><b>Change Seed</b> gives the game a new random seed.</li>
</ul>
<h3>Names</h3>
<p>The civilisations' names come from the game's rules. When a save carries none and the
game was not found, choose <b>File &gt; Choose the game's folder…</b>. A save does not say
in which code page its names are written; when they look garbled, pick the right one under
<b>View &gt; Character Encoding</b>. That changes only how the names are shown.</p>
<h3>Saving</h3>
<p><b>File &gt; Save</b> (Ctrl+S) writes the save back; <b>Save As</b> writes it under a new
name. The file on disk is replaced only once the new one has been written completely.
Marrow asks before it closes a save with changes that are not saved.</p>
<h3>Windows</h3>
<p><b>Window &gt; New Window</b> shows the same save a second time. <b>Cascade</b>,
<b>Tile</b> and <b>Arrange Icons</b> tidy the windows.</p>
<h3>Map</h3>
<p><b>View &gt; Map</b> shows the map of a save of the later generation in a window of its
own: zoom with the wheel or Ctrl+plus and Ctrl+minus, move it by dragging or with the arrow
keys, and point at a square to see its terrain, owner, resource and city.
<b>File &gt; Export Map...</b> writes the map as a PNG picture.</p>
<h3>Game</h3>
<p><b>View &gt; Game</b> lists what the save holds of the game: its civilisations, cities,
units and technologies, one tab each. Click a heading to sort by it; choose a civilisation
to see only its own, or type in <b>Find</b> (Ctrl+F) to keep the rows that hold the text.
Selecting a city or a unit shows its square on the map, and clicking a square on the map
selects what stands there.</p>
<p>Press Shift+F1 and click any button or menu item to learn what it does.</p>
)";

} // namespace

CMainFrame::CMainFrame(CDocManagerEx& documents, RecentFileList& recentFiles, QWidget* parent)
    : QMainWindow(parent)
    , documents_(documents)
    , recentFiles_(recentFiles)
    , area_(new QMdiArea(this))
{
    setWindowTitle(QStringLiteral("Marrow"));
    setWindowIcon(shellicons::applicationIcon());
    setObjectName(QStringLiteral("MainFrame"));
    area_->setWhatsThis(QStringLiteral("Each open save file is shown in a window of its own here."));
    // Child windows keep their size; the area scrolls to those that do not fit.
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(area_);
    resize(960, 720);

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();

    // Files dropped anywhere on the window open, as if dropped on the frame itself.
    setAcceptDrops(true);
    // A filter on the application sees the events of the child widgets too, so a drop over a
    // document's form reaches this window as well; eventFilter sorts out the ones that count.
    qApp->installEventFilter(this);

    // The connections come after the actions and menus exist, because both update methods use them
    // at once. The two direct calls below set the first state, for which no signal has been sent.
    connect(area_, &QMdiArea::subWindowActivated, this, &CMainFrame::updateActions);
    connect(&documents_, &CDocManagerEx::documentsChanged, this, &CMainFrame::updateActions);
    connect(&recentFiles_, &RecentFileList::changed, this, &CMainFrame::updateRecentFileActions);
    updateRecentFileActions();
    updateActions();
}

CMainFrame::~CMainFrame()
{
    // The base class destroys the child windows after this part is gone; what they
    // signal on the way must not reach it.
    qApp->removeEventFilter(this);
    area_->disconnect(this);
    documents_.disconnect(this);
    recentFiles_.disconnect(this);
}

// Makes an action owned by the window and stores it under its command, where action() finds it for
// the menus, the toolbar and updateActions. The status tip serves as the What's This text too.
// With an empty toolTip Qt derives one from the action's text.
QAction* CMainFrame::makeAction(Command command, const QString& text, const QString& statusTip, const QString& toolTip)
{
    auto* action = new QAction(text, this);
    action->setStatusTip(statusTip);
    action->setWhatsThis(statusTip);
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    actions_.at(static_cast<std::size_t>(command)) = action;
    return action;
}

// The handlers ask for the active document when they are triggered, not when they are connected,
// so one action serves whichever save is in front and does nothing when there is none.
void CMainFrame::createActions()
{
    using enum Command;
    QAction* open = makeAction(Open, QStringLiteral("&Open..."), QStringLiteral("Open an existing document"), QStringLiteral("Open"));
    open->setShortcut(QKeySequence::Open);
    open->setIcon(shellicons::buttonIcon(QStringLiteral("document-open"), QStringLiteral("open")));
    connect(open, &QAction::triggered, &documents_, &CDocManagerEx::OnFileOpen);

    QAction* close = makeAction(Close, QStringLiteral("&Close"), QStringLiteral("Close the active document"), QStringLiteral("Close"));
    connect(close, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            documents_.OnFileClose(*document);
    });

    QAction* save = makeAction(Save, QStringLiteral("&Save"), QStringLiteral("Save the active document"), QStringLiteral("Save"));
    save->setShortcut(QKeySequence::Save);
    save->setIcon(shellicons::buttonIcon(QStringLiteral("document-save"), QStringLiteral("save")));
    connect(save, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            (void)documents_.OnFileSave(*document);
    });

    QAction* saveAs = makeAction(SaveAs, QStringLiteral("Save &As..."), QStringLiteral("Save the active document with a new name"),
                                 QStringLiteral("Save As"));
    connect(saveAs, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            (void)documents_.OnFileSaveAs(*document);
    });

    QAction* gameFolder = makeAction(ChooseGameFolder, QString::fromUtf8("Choose the game's &folder…"),
                                     QStringLiteral("Choose the game's folder, whose rules give the civilisations' names"));
    connect(gameFolder, &QAction::triggered, &documents_, &CDocManagerEx::OnChooseGameFolder);

    QAction* exit = makeAction(Exit, QStringLiteral("E&xit"), QStringLiteral("Quit the application; prompts to save documents"),
                               QStringLiteral("Exit"));
    // Exit goes through closeEvent, so it asks about unsaved changes just as the window's own
    // close button does.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    // Undo and Redo walk the active document's history, as the game window's do.
    QAction* undo = makeAction(Undo, QStringLiteral("&Undo"), QStringLiteral("Undo the last change to the save"), QStringLiteral("Undo"));
    // The menu shows the first key of the list; the second works without being shown.
    undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    connect(undo, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            (void)document->form().undo();
    });
    QAction* redo = makeAction(Redo, QStringLiteral("&Redo"), QStringLiteral("Make the last undone change again"), QStringLiteral("Redo"));
    // Qt's keys for Redo differ between platforms. Ctrl+Y is added where the platform's list lacks
    // it, so that it works everywhere and is not listed twice.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo->setShortcuts(redoKeys);
    connect(redo, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            (void)document->form().redo();
    });
    // The clipboard and printing have nothing to act on in this program; they stay greyed.
    QAction* cut = makeAction(Cut, QStringLiteral("Cu&t"), QStringLiteral("Cut the selection and put it on the Clipboard"),
                              QStringLiteral("Cut"));
    cut->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    cut->setIcon(shellicons::buttonIcon(QStringLiteral("edit-cut"), QStringLiteral("cut")));
    QAction* copy = makeAction(Copy, QStringLiteral("&Copy"), QStringLiteral("Copy the selection and put it on the Clipboard"),
                               QStringLiteral("Copy"));
    copy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    copy->setIcon(shellicons::buttonIcon(QStringLiteral("edit-copy"), QStringLiteral("copy")));
    QAction* paste = makeAction(Paste, QStringLiteral("&Paste"), QStringLiteral("Insert Clipboard contents"), QStringLiteral("Paste"));
    paste->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    paste->setIcon(shellicons::buttonIcon(QStringLiteral("edit-paste"), QStringLiteral("paste")));
    QAction* print = makeAction(Print, QStringLiteral("&Print..."), QString());
    print->setIcon(shellicons::buttonIcon(QStringLiteral("document-print"), QStringLiteral("print")));
    // updateActions does not touch these four, so what is set here stays.
    for (QAction* inert : {cut, copy, paste, print})
        inert->setEnabled(false);

    QAction* toggleToolBar = makeAction(ToggleToolBar, QStringLiteral("&Toolbar"), QStringLiteral("Show or hide the toolbar"),
                                        QStringLiteral("Toggle ToolBar"));
    // The toolbar does not exist yet; createToolBar ties this action to it in both directions. It
    // starts ticked because the bar starts out shown.
    toggleToolBar->setCheckable(true);
    toggleToolBar->setChecked(true);
    QAction* toggleStatusBar = makeAction(ToggleStatusBar, QStringLiteral("&Status Bar"), QStringLiteral("Show or hide the status bar"),
                                          QStringLiteral("Toggle StatusBar"));
    toggleStatusBar->setCheckable(true);
    toggleStatusBar->setChecked(true);
    connect(toggleStatusBar, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    QAction* newWindow = makeAction(NewWindow, QStringLiteral("&New Window"), QStringLiteral("Open another window for the active document"),
                                    QStringLiteral("New Window"));
    connect(newWindow, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            documents_.OnWindowNew(*document);
    });
    QAction* cascade = makeAction(Cascade, QStringLiteral("&Cascade"), QStringLiteral("Arrange windows so they overlap"),
                                  QStringLiteral("Cascade Windows"));
    connect(cascade, &QAction::triggered, this, &CMainFrame::cascadeWindows);
    QAction* tile = makeAction(Tile, QStringLiteral("&Tile"), QStringLiteral("Arrange windows as non-overlapping tiles"),
                               QStringLiteral("Tile Windows"));
    connect(tile, &QAction::triggered, this, &CMainFrame::tileWindows);
    QAction* arrange = makeAction(ArrangeIcons, QStringLiteral("&Arrange Icons"), QStringLiteral("Arrange icons at the bottom of the window"),
                                  QStringLiteral("Arrange Icons"));
    connect(arrange, &QAction::triggered, this, &CMainFrame::arrangeIcons);

    QAction* topics = makeAction(HelpTopics, QStringLiteral("&Help Topics"), QStringLiteral("List Help topics"), QStringLiteral("Help Topics"));
    connect(topics, &QAction::triggered, this, &CMainFrame::showHelp);
    QAction* help = makeAction(Help, QStringLiteral("&Help"), QStringLiteral("Display help for current task or command"), QStringLiteral("Help"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, &CMainFrame::showHelp);
    QAction* contextHelp = makeAction(ContextHelp, QStringLiteral("&Help"),
                                      QStringLiteral("Display help for clicked on buttons, menus and windows"), QStringLiteral("Help"));
    contextHelp->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    contextHelp->setIcon(shellicons::buttonIcon(QStringLiteral("help-contextual"), QStringLiteral("contexthelp")));
    connect(contextHelp, &QAction::triggered, this, []() { QWhatsThis::enterWhatsThisMode(); });
    makeAction(About, QStringLiteral("&About Marrow..."), QStringLiteral("Display program information, version number and copyright"),
               QStringLiteral("About"))
        ->setIcon(shellicons::buttonIcon(QStringLiteral("help-about"), QStringLiteral("about")));

    QAction* viewMap = makeAction(ViewMap, QStringLiteral("&Map"), QStringLiteral("Show the map of the active document"), QStringLiteral("Map"));
    connect(viewMap, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            showMapWindow(*document);
    });
    QAction* viewGame = makeAction(ViewGame, QStringLiteral("&Game"),
                                   QStringLiteral("Show the civilisations, cities, units and technologies of the active document"),
                                   QStringLiteral("Game"));
    // showFor hands back the same window when the document already has one. Without the unique
    // connection each further use of the command would join it again, and one selected row would
    // then show its square several times.
    connect(viewGame, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            connect(CGameWindow::showFor(*document, documents_.prompter(), this), &CGameWindow::squareChosen, this, &CMainFrame::showSquareOnMap,
                    Qt::UniqueConnection);
    });
    QAction* exportMap = makeAction(ExportMap, QStringLiteral("&Export Map..."), QStringLiteral("Write the map of the active document as a PNG picture"),
                                    QStringLiteral("Export Map"));
    connect(exportMap, &QAction::triggered, this, [this]() {
        if (MarrowDocument* document = documents_.activeDocument())
            documents_.OnFileExportMap(*document);
    });

    // Keys that no menu shows still work anywhere in the window.
    addAction(help);
    addAction(contextHelp);

    // One action is made per possible entry and kept for the life of the window.
    // updateRecentFileActions only refills, shows or hides them, so the File menus need no
    // rebuilding when the list changes.
    for (int i = 0; i < RecentFileList::capacity(); ++i) {
        auto* recent = new QAction(this);
        recent->setStatusTip(QStringLiteral("Open this document"));
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, [this, recent]() {
            // The path is read at the click, because the same action stands for other files as the
            // list changes. It comes from the action's data, since the visible text may be
            // shortened. A path that yields no document is taken off the list.
            const QString path = recent->data().toString();
            if (documents_.OpenDocumentFile(path) == nullptr)
                recentFiles_.remove(path);
        });
        recentActions_.append(recent);
    }
    // Shown greyed in place of the recent files while there are none.
    recentPlaceholder_ = new QAction(QStringLiteral("Recent File"), this);
    recentPlaceholder_->setEnabled(false);

    // The game writes race names in the code page of its Windows and does not say which;
    // when the guess is wrong, the user picks the right one for this save.
    auto* encodings = new QActionGroup(this);
    // The group is exclusive, so the user can have only one code page ticked at a time.
    for (const marrow::NameEncoding encoding : marrow::kNameEncodings) {
        // A string_view need not end in a null character, so its length is passed along with the
        // pointer.
        const std::string_view label = marrow::menuLabel(encoding);
        auto* entry = new QAction(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())), encodings);
        entry->setCheckable(true);
        // updateActions compares this number with the active save's encoding to find the entry to
        // tick.
        entry->setData(static_cast<int>(encoding));
        entry->setStatusTip(QStringLiteral("Show the race names of the active save in this code page; the file does not change"));
        entry->setWhatsThis(entry->statusTip());
        // triggered is sent for the user's choice but not for setChecked, so updateActions can
        // move the tick to match another save without setting an encoding on it. Connecting
        // toggled instead would write to the document each time the tick moved.
        connect(entry, &QAction::triggered, this, [this, encoding]() {
            if (MarrowDocument* document = documents_.activeDocument())
                document->setRaceNameEncoding(encoding);
        });
        encodingActions_.append(entry);
    }
}

void CMainFrame::createMenus()
{
    using enum Command;
    // Makes either of the two File menus; the one without a document leaves out the commands that
    // need one. Both hold the same action objects, so a change of state, text or visibility shows
    // in both.
    auto fileMenu = [this](bool withDocument) {
        auto* menu = new QMenu(QStringLiteral("&File"), this);
        menu->addAction(action(Open));
        if (withDocument) {
            menu->addAction(action(Close));
            menu->addAction(action(Save));
            menu->addAction(action(SaveAs));
            menu->addAction(action(ExportMap));
        }
        menu->addSeparator();
        menu->addAction(action(ChooseGameFolder));
        menu->addSeparator();
        menu->addActions(recentActions_);
        menu->addAction(recentPlaceholder_);
        menu->addSeparator();
        menu->addAction(action(Exit));
        return menu;
    };

    auto* edit = new QMenu(QStringLiteral("&Edit"), this);
    edit->addActions({action(Undo), action(Redo)});
    edit->addSeparator();
    edit->addActions({action(Cut), action(Copy), action(Paste)});

    auto* view = new QMenu(QStringLiteral("&View"), this);
    view->addActions({action(ToggleToolBar), action(ToggleStatusBar)});
    view->addSeparator();
    // Kept in a member because updateActions enables or greys the whole submenu at once.
    encodingMenu_ = view->addMenu(QStringLiteral("Character &Encoding"));
    encodingMenu_->addActions(encodingActions_);
    view->addAction(action(ViewMap));
    view->addAction(action(ViewGame));

    windowMenu_ = new QMenu(QStringLiteral("&Window"), this);
    windowMenu_->addActions({action(NewWindow), action(Cascade), action(Tile), action(ArrangeIcons)});
    // The list of windows is made afresh each time the menu opens, so nothing has to follow titles
    // and windows as they change in between.
    connect(windowMenu_, &QMenu::aboutToShow, this, &CMainFrame::fillWindowMenu);

    auto* help = new QMenu(QStringLiteral("&Help"), this);
    help->addAction(action(HelpTopics));
    help->addSeparator();
    help->addAction(action(About));

    // View and Help are the same in both sets; only one set is in the menu bar at a time.
    noDocumentMenus_ = {fileMenu(false), view, help};
    documentMenus_ = {fileMenu(true), edit, view, windowMenu_, help};
}

void CMainFrame::createToolBar()
{
    using enum Command;
    toolBar_ = new QToolBar(QStringLiteral("Toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("Toolbar"));
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->addActions({action(Open), action(Save)});
    toolBar_->addSeparator();
    toolBar_->addActions({action(Cut), action(Copy), action(Paste)});
    toolBar_->addSeparator();
    toolBar_->addAction(action(Print));
    toolBar_->addSeparator();
    toolBar_->addActions({action(About), action(ContextHelp)});
    addToolBar(Qt::TopToolBarArea, toolBar_);

    QAction* toggle = action(ToggleToolBar);
    // The action and the toolbar follow each other. This does not run in circles, because setting
    // a state that already holds sends no further signal.
    connect(toggle, &QAction::toggled, toolBar_, &QWidget::setVisible);
    // The window's own context menu can hide the toolbar too.
    connect(toolBar_, &QToolBar::visibilityChanged, toggle, &QAction::setChecked);
}

void CMainFrame::createStatusBar()
{
    QStatusBar* bar = statusBar();
    // A normal widget: prompts of menu items and buttons cover it while they show.
    auto* idle = new QLabel(QStringLiteral("For Help, press F1"), bar);
    bar->addWidget(idle, 1);
    indicators_ = new KeyLockIndicators(bar);
    // Permanent widgets stand at the right end, and temporary messages do not cover them, so the
    // key states stay in sight while a menu prompt shows.
    bar->addPermanentWidget(indicators_->caps());
    bar->addPermanentWidget(indicators_->num());
    bar->addPermanentWidget(indicators_->scroll());
}

// Works everything out from the present state and remembers only which menu set is up, so it may
// be run by any signal and any number of times.
void CMainFrame::updateActions()
{
    using enum Command;
    MarrowDocument* active = documents_.activeDocument();
    const bool hasActive = active != nullptr;
    // This loop must come before the test for read-only saves: it turns Save on for whichever
    // document is active, and the test then turns it off again. Save As stays on for such a save.
    for (Command command : {Close, Save, SaveAs, NewWindow, Cascade, Tile, ArrangeIcons, ViewMap, ExportMap, ViewGame})
        action(command)->setEnabled(hasActive);
    // A save Marrow could not walk to its end is shown but never written.
    if (hasActive && active->doc().IsReadOnly())
        action(Save)->setEnabled(false);
    // Every change, undo and redo of an open document may move what they would do.
    for (MarrowDocument* document : documents_.documents())
        connect(document, &MarrowDocument::changed, this, &CMainFrame::updateActions, Qt::UniqueConnection);
    // A read-only save offers neither step, whatever its history holds.
    action(Undo)->setEnabled(hasActive && active->doc().CanUndo() && !active->doc().IsReadOnly());
    action(Redo)->setEnabled(hasActive && active->doc().CanRedo() && !active->doc().IsReadOnly());
    // Without an active document there is no history to take titles from; the two actions are
    // greyed then and keep their last tool tips.
    if (hasActive) {
        action(Undo)->setToolTip(QString::fromStdString(active->form().undoTitle()));
        action(Redo)->setToolTip(QString::fromStdString(active->form().redoTitle()));
    }
    encodingMenu_->setEnabled(hasActive);
    // With no active document the first half of the condition is false for each entry, so no code
    // page stays ticked.
    for (QAction* entry : std::as_const(encodingActions_))
        entry->setChecked(hasActive && entry->data().toInt() == static_cast<int>(active->raceNameEncoding()));

    // The menu bar is filled again only when the first document opens or the last one closes;
    // menusBuilt_ forces it the first time. Closing one of two saves leaves anyOpen true and the
    // bar untouched. The menus belong to the window and not to the bar, so clear() takes them off
    // without destroying them.
    const bool anyOpen = !documents_.documents().isEmpty();
    if (!menusBuilt_ || anyOpen != documentMenusShown_) {
        menuBar()->clear();
        for (QMenu* menu : anyOpen ? documentMenus_ : noDocumentMenus_)
            menuBar()->addMenu(menu);
        documentMenusShown_ = anyOpen;
        menusBuilt_ = true;
    }

    setWindowTitle(hasActive ? QStringLiteral("Marrow - %1").arg(active->title()) : QStringLiteral("Marrow"));
}

void CMainFrame::updateRecentFileActions()
{
    const QStringList& paths = recentFiles_.paths();
    const QFontMetrics metrics(font());
    // Fills the actions from the front and hides the rest: with three paths the first three get
    // the numbers 1 to 3, and those after them vanish.
    for (qsizetype i = 0; i < recentActions_.size(); ++i) {
        QAction* recent = recentActions_.at(i);
        if (i >= paths.size()) {
            recent->setVisible(false);
            continue;
        }
        // Cutting in the middle keeps the start of the path and the file name, the parts that tell
        // entries apart.
        const QString shown = metrics.elidedText(QDir::toNativeSeparators(paths.at(i)), Qt::ElideMiddle, kRecentFileTextWidth);
        // A single ampersand would mark the next letter as the menu key, so those in the path are
        // doubled, and only after the cut, which could otherwise split a pair. The first entry for
        // A&B.sav becomes "&1 A&&B.sav" and is drawn as "1 A&B.sav" with 1 as its key. The path is
        // filled in last, so a percent sign followed by a digit in it is not taken for a place to
        // fill.
        recent->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QString(shown).replace(u'&', QStringLiteral("&&"))));
        // The full path, as the click handler needs it, not the shortened one.
        recent->setData(paths.at(i));
        recent->setVisible(true);
    }
    recentPlaceholder_->setVisible(paths.isEmpty());
}

// Both the menu command and showSquareOnMap come through here, possibly several times for one
// document. The unique connections keep one click in the map from being answered more than once.
CMapWindow* CMainFrame::showMapWindow(MarrowDocument& document)
{
    CMapWindow* window = CMapWindow::showFor(document, this);
    connect(window, &CMapWindow::exportRequested, &documents_, &CDocManagerEx::OnFileExportMap, Qt::UniqueConnection);
    connect(window, &CMapWindow::squareClicked, this, &CMainFrame::selectOnGameWindow, Qt::UniqueConnection);
    return window;
}

// Answers a row selected in a game window. A map that is already open is only raised, which does
// not take the keyboard away from the table.
void CMainFrame::showSquareOnMap(MarrowDocument& document, int x, int y)
{
    CMapWindow* map = CMapWindow::findFor(document, this);
    if (map == nullptr) {
        // A newly shown map may become the active window, so activation is handed back. sender()
        // names the game window only while its signal is being delivered; on a plain call the cast
        // gives nullptr and the step is skipped.
        map = showMapWindow(document);
        // The keyboard stays in the table the user moves through.
        if (auto* chooser = qobject_cast<QWidget*>(sender()))
            chooser->activateWindow();
    } else {
        map->raise();
    }
    map->showSquare(x, y);
}

// Answers a click on the map. It follows the click only in a game window that is already open and
// opens none itself; a square with nothing on it makes selectAt return false, which needs no
// answer here.
void CMainFrame::selectOnGameWindow(MarrowDocument& document, int x, int y)
{
    if (CGameWindow* game = CGameWindow::findFor(document, this))
        game->selectAt(x, y);
}

void CMainFrame::fillWindowMenu()
{
    // The separator is kept in this list with the entries, so it is removed with them and does not
    // pile up from one opening to the next. deleteLater puts off the deletion until control is
    // back in the event loop, in case an action is still in use.
    for (QAction* old : std::as_const(windowListActions_)) {
        windowMenu_->removeAction(old);
        old->deleteLater();
    }
    windowListActions_.clear();

    // subWindowList gives the windows in the order they were made, so their numbers do not shuffle
    // when another one is activated.
    const QList<QMdiSubWindow*> windows = area_->subWindowList();
    QMdiSubWindow* current = area_->currentSubWindow();
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        // A skipped window takes no number, so the entries count on without gaps.
        if (window->isHidden() && !window->isMinimized())
            continue;
        // The separator comes with the first window listed, so an empty list leaves no stray line
        // at the end of the menu.
        if (number == 0)
            windowListActions_.append(windowMenu_->addSeparator());
        ++number;
        // In a window title Qt replaces [*] with the mark for unsaved changes or with nothing. In
        // a menu it would be shown as it stands, so it is taken out.
        const QString title = QString(window->windowTitle()).remove(QStringLiteral("[*]"));
        QAction* entry = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(number).arg(QString(title).replace(u'&', QStringLiteral("&&"))));
        // Only the active window carries a mark.
        entry->setCheckable(window == current);
        entry->setChecked(window == current);
        entry->setStatusTip(QStringLiteral("Activate this window"));
        // The entry lives until the menu is next filled, and its window may be gone before that.
        // The QPointer then reads null and the click does nothing. A minimised window is restored
        // first, as activating it alone would leave it small.
        connect(entry, &QAction::triggered, area_, [this, window = QPointer<QMdiSubWindow>(window)]() {
            if (!window.isNull()) {
                if (window->isMinimized())
                    window->showNormal();
                area_->setActiveSubWindow(window);
            }
        });
        windowListActions_.append(entry);
    }
}

void CMainFrame::arrangeIcons()
{
    // Minimised windows in rows along the bottom of the area, left to right.
    const QRect bounds = area_->viewport()->rect();
    // x and y are the top-left corner of the next window. QRect::bottom() is the last row inside
    // the rectangle, so one is added to get the edge: 600 for an area 600 high.
    int x = 0;
    int y = bounds.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* window : area_->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // Starts the first row, or a new one above when the window would pass the right edge. In
        // an area 400 by 600 with windows of 160 by 30, the first lands at (0, 570) and the second
        // at (160, 570); the third would end at 480, so it goes to (0, 540).
        if (rowHeight == 0 || (x > 0 && x + size.width() > bounds.width())) {
            x = 0;
            y -= rowHeight == 0 ? size.height() : rowHeight;
            rowHeight = size.height();
        }
        window->move(x, y);
        x += size.width();
    }
}

void CMainFrame::scrollToOrigin()
{
    // Windows are placed in the area's visible coordinates: once it scrolls no more, the
    // top-left of what it shows is the top-left of the workspace.
    area_->horizontalScrollBar()->setValue(area_->horizontalScrollBar()->minimum());
    area_->verticalScrollBar()->setValue(area_->verticalScrollBar()->minimum());
}

void CMainFrame::cascadeWindows()
{
    scrollToOrigin();
    area_->cascadeSubWindows();
}

void CMainFrame::tileWindows()
{
    // The child windows have a fixed size: as many columns as the workspace's width holds,
    // row after row, and the area scrolls to the rest. Tiling never changes the size of
    // the main window.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area_->subWindowList()) {
        if (window->isHidden() || window->isMinimized())
            continue;
        // Restored before it is measured below; a maximised window would give the size of the
        // workspace instead of its own.
        if (window->isMaximized())
            window->showNormal();
        windows.append(window);
    }
    if (windows.isEmpty())
        return;
    scrollToOrigin();
    // contentsRect does not shrink when scroll bars show, unlike the viewport. That is why the
    // width of a bar is subtracted by hand further down.
    const QSize workspace = area_->contentsRect().size();
    int tileWidth = 0;
    int tileHeight = 0;
    // The cell is as wide as the widest window and as high as the highest, so windows of different
    // sizes do not overlap.
    for (const QMdiSubWindow* window : std::as_const(windows)) {
        tileWidth = std::max(tileWidth, window->width());
        tileHeight = std::max(tileHeight, window->height());
    }
    // There is at least one column, even when the workspace is narrower than a tile, and the inner
    // max keeps the division from being by zero.
    const auto columnsIn = [tileWidth](int width) { return std::max(1, width / std::max(tileWidth, 1)); };
    // Say the workspace is 910 by 700 and a tile 300 by 250, which gives 3 columns. Seven windows
    // then need (7 + 3 - 1) / 3 = 3 rows, 750 high, which is more than 700. With a scroll bar 17
    // wide only 893 is left, so the columns fall to 2 and the last one is not half hidden under
    // the bar.
    qsizetype columns = columnsIn(workspace.width());
    // Rows that overflow the height bring a vertical scroll bar, which takes its width.
    if ((windows.size() + columns - 1) / columns * tileHeight > workspace.height())
        columns = columnsIn(workspace.width() - area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Fills row by row: with 3 columns the window at index 4 goes to column 1 of row 1, counted
    // from zero.
    for (qsizetype i = 0; i < windows.size(); ++i)
        windows.at(i)->move(static_cast<int>(i % columns) * tileWidth, static_cast<int>(i / columns) * tileHeight);

    // The window the user works in stays in view.
    if (QMdiSubWindow* active = area_->activeSubWindow(); active != nullptr && windows.contains(active)) {
        // Only the bottom and right edges need a look, since the area was scrolled to its origin
        // and no tile lies left of it or above it. A window whose bottom is at 749 where the view
        // ends at 699 moves the bar on by 50.
        const QRect shown = area_->viewport()->rect();
        const QRect placed = active->geometry();
        if (placed.bottom() > shown.bottom())
            area_->verticalScrollBar()->setValue(area_->verticalScrollBar()->value() + placed.bottom() - shown.bottom());
        if (placed.right() > shown.right())
            area_->horizontalScrollBar()->setValue(area_->horizontalScrollBar()->value() + placed.right() - shown.right());
    }
}

// New files join the queue even when they could be opened at once, so those that come while a
// dialog is up are opened after the ones already waiting, in the order they came.
void CMainFrame::openFiles(const QStringList& paths)
{
    pendingFiles_.append(paths);
    openPendingFiles();
}

void CMainFrame::openPendingFiles()
{
    // A question or dialog on screen belongs to a command that is not finished; opening
    // documents under it would change the list of documents that command walks through.
    if (QApplication::activeModalWidget() != nullptr) {
        // Leaves the queue as it is and looks again later. The timer is bound to this window, so
        // it does not fire once the window is destroyed.
        QTimer::singleShot(kModalRetryMs, this, &CMainFrame::openPendingFiles);
        return;
    }
    // The queue is emptied before the first file is opened. Opening may show a dialog, which lets
    // other events run; a further call then finds only newly added files and does not open these
    // twice.
    const QStringList files = std::exchange(pendingFiles_, {});
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    for (const QString& file : files)
        documents_.OpenDocumentFile(file);
}

// Keeps a single help page, which does not block the other windows because it is shown and not
// executed.
void CMainFrame::showHelp()
{
    // The page deletes itself when it is closed, and helpPage_ then reads null, so the next call
    // builds a new one. While it is open the same page is only brought forward.
    if (helpPage_.isNull()) {
        auto* page = new QDialog(this);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setWindowTitle(QStringLiteral("Marrow Help"));
        auto* text = new QTextBrowser(page);
        text->setHtml(QString::fromUtf8(kHelpPage));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, page);
        // The Close button has the reject role, so its click arrives as rejected.
        connect(buttons, &QDialogButtonBox::rejected, page, &QDialog::close);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(text);
        layout->addWidget(buttons);
        page->resize(520, 480);
        helpPage_ = page;
    }
    helpPage_->show();
    helpPage_->raise();
    helpPage_->activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Files taken a moment ago and still waiting for a dialog to close are opened, not
    // dropped by the exit; the user can exit again once they see them.
    if (!pendingFiles_.isEmpty()) {
        // A dialog that is still up leaves the files queued; in either case this attempt to close
        // ends here.
        openPendingFiles();
        event->ignore();
        return;
    }
    // Set before the questions are asked and taken back if SaveAllModified returns false, so the
    // mark stays only for an exit that goes through.
    closing_ = true;
    if (!documents_.SaveAllModified()) {
        closing_ = false;
        event->ignore();
        return;
    }
    // Nothing is closed until all the saves have been dealt with, so an exit broken off at the
    // last one leaves every document open.
    documents_.CloseAllDocuments();
    event->accept();
}

// Takes drags of local files over any widget of this window and passes everything else on. The
// event type is tested first because each event of the application comes through here.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QMainWindow::eventFilter(watched, event);
    // The MDI children have this frame as their window(), so they count; dialogs and other
    // top-level windows do not and handle drags themselves.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this)
        return QMainWindow::eventFilter(watched, event);
    // QDragEnterEvent and QDragMoveEvent derive from QDropEvent, so the cast holds for all three
    // types let through above.
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = localFiles(drop->mimeData());
    if (files.isEmpty())
        return QMainWindow::eventFilter(watched, event);
    // Entering and moving must be accepted as well, or Qt sends no drop afterwards. The files are
    // opened only at the drop itself.
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        openFiles(files);
    // Stops the event here, so that a text field under the pointer does not also take the dropped
    // address as text.
    return true;
}
