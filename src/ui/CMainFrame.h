#pragma once
// The main window: the area of child windows, the menus (one set while no document is
// open, the full set while one is), the toolbar and the status bar.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>

class CDocManagerEx;
class CMapWindow;
class MarrowDocument;
class KeyLockIndicators;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class RecentFileList;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    enum class Command {
        Open, Close, Save, SaveAs, Exit,
        Undo, Redo, Cut, Copy, Paste, Print,
        ToggleToolBar, ToggleStatusBar,
        NewWindow, Cascade, Tile, ArrangeIcons,
        HelpTopics, Help, ContextHelp, About,
        ChooseGameFolder,
        ViewMap, ExportMap, ViewGame,
        Count
    };

    CMainFrame(CDocManagerEx& documents, RecentFileList& recentFiles, QWidget* parent = nullptr);
    ~CMainFrame() override;

    [[nodiscard]] QMdiArea& mdiArea() const noexcept { return *area_; }
    [[nodiscard]] QAction* action(Command command) const { return actions_.at(static_cast<std::size_t>(command)); }
    [[nodiscard]] QToolBar* toolBar() const noexcept { return toolBar_; }
    // View > Character Encoding: one checkable entry per code page, in menu order.
    [[nodiscard]] const QList<QAction*>& encodingActions() const noexcept { return encodingActions_; }
    // The recent-file entries, in menu order (hidden past the list's length).
    [[nodiscard]] const QList<QAction*>& recentFileActions() const noexcept { return recentActions_; }
    // false from the moment the exit asks its questions, unless it is cancelled: files
    // that arrive then would never be opened.
    [[nodiscard]] bool acceptsFiles() const noexcept { return !closing_; }

public slots:
    // Enables the commands, picks the menus and sets the title for the current state.
    void updateActions();
    // Opens files that reached the program from outside (command line, drop, another
    // start), once no modal dialog is in the way, and comes to the front.
    void openFiles(const QStringList& paths);
    // The short built-in help page.
    void showHelp();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(Command command, const QString& text, const QString& statusTip, const QString& toolTip = {});
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void updateRecentFileActions();
    void fillWindowMenu();
    void arrangeIcons();
    void tileWindows();
    void cascadeWindows();
    void scrollToOrigin();
    void openPendingFiles();
    // The map window of document, opened and brought forward, wired to the documents and
    // to the game window.
    CMapWindow* showMapWindow(MarrowDocument& document);
    // A city or unit chosen in a game window: its square centred and marked on the map.
    void showSquareOnMap(MarrowDocument& document, int x, int y);
    // A square clicked on a map: what stands there selected in the game window, if open.
    void selectOnGameWindow(MarrowDocument& document, int x, int y);

    CDocManagerEx& documents_;
    RecentFileList& recentFiles_;
    QMdiArea* area_;
    std::array<QAction*, static_cast<std::size_t>(Command::Count)> actions_{};
    QList<QAction*> recentActions_;
    QMenu* encodingMenu_ = nullptr;
    QList<QAction*> encodingActions_;
    QAction* recentPlaceholder_ = nullptr;
    QList<QMenu*> noDocumentMenus_;
    QList<QMenu*> documentMenus_;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowListActions_;
    QToolBar* toolBar_ = nullptr;
    KeyLockIndicators* indicators_ = nullptr;
    QPointer<QWidget> helpPage_;
    QStringList pendingFiles_;
    bool documentMenusShown_ = false;
    bool menusBuilt_ = false;
    bool closing_ = false;
};
