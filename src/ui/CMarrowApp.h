#pragma once
// The application: starts the editor and holds the objects that live as long as it runs.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CDocManagerEx;
class CMainFrame;
class FileDialog;
class Prompter;
class RecentFileList;
class SingleInstanceServer;

class CMarrowApp : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "2.0.0.0";

    // instanceName: the local socket through which later starts hand over their files.
    CMarrowApp(Prompter& prompter, FileDialog& fileDialog, QString instanceName, QObject* parent = nullptr);
    ~CMarrowApp() override;

    // Start-up; opens files (named on the command line) once the window shows.
    // false: the editor cannot run.
    [[nodiscard]] bool InitInstance(const QStringList& files = {});

    // The game's folder of save files, where the file dialogs start; empty when the
    // game is not installed.
    [[nodiscard]] QString GetSavesDir() const { return m_strSavesDir; }

    [[nodiscard]] CMainFrame* mainFrame() const noexcept { return mainFrame_.get(); }
    [[nodiscard]] CDocManagerEx* docManager() const noexcept { return docManager_.get(); }
    [[nodiscard]] RecentFileList* recentFiles() const noexcept { return recentFiles_.get(); }

public slots:
    void OnAppAbout();

private:
    Prompter& prompter_;
    FileDialog& fileDialog_;
    QString instanceName_;
    QString m_strSavesDir;
    // Declared in the order of start-up; the window goes first on the way down, so no
    // form outlives the document it shows.
    std::unique_ptr<RecentFileList> recentFiles_;
    std::unique_ptr<CDocManagerEx> docManager_;
    std::unique_ptr<SingleInstanceServer> instanceServer_;
    std::unique_ptr<CMainFrame> mainFrame_;
};
