#include "CMarrowApp.h"

#include "CAboutDlg.h"
#include "CDocManagerEx.h"
#include "CMainFrame.h"
#include "RecentFileList.h"
#include "SettingsKeys.h"
#include "SingleInstance.h"
#include "rules/GameInstall.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

// The game's "Saves" folder inside its installation, in whatever case it was created.
QString findSavesDir()
{
    const std::optional<std::filesystem::path> install = marrow::findGameInstallFolder();
    if (!install)
        return {};
    const std::optional<std::filesystem::path> saves = marrow::findEntryIgnoringCase(*install, "Saves");
    std::error_code error;
    if (!saves || !std::filesystem::is_directory(*saves, error))
        return {};
    return QFile::decodeName(QByteArray::fromStdString(saves->string()));
}

} // namespace

CMarrowApp::CMarrowApp(Prompter& prompter, FileDialog& fileDialog, QString instanceName, QObject* parent)
    : QObject(parent)
    , prompter_(prompter)
    , fileDialog_(fileDialog)
    , instanceName_(std::move(instanceName))
{
}

CMarrowApp::~CMarrowApp() = default;

bool CMarrowApp::InitInstance(const QStringList& files)
{
    // 1. The settings store.
    QCoreApplication::setOrganizationName(settings::kOrganization);
    QCoreApplication::setApplicationName(settings::kApplication);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));

    // 2. The game's saves folder; not finding it is no error.
    m_strSavesDir = findSavesDir();

    // 3. The recent-file list.
    recentFiles_ = std::make_unique<RecentFileList>();
    recentFiles_->load();

    // 4. and 5. The document manager, which knows the one kind of document.
    docManager_ = std::make_unique<CDocManagerEx>(prompter_, fileDialog_, *recentFiles_);
    docManager_->setSavesDir(m_strSavesDir);

    // 6. and 7. The main window, which takes dropped files.
    mainFrame_ = std::make_unique<CMainFrame>(*docManager_, *recentFiles_);
    docManager_->attach(mainFrame_->mdiArea(), *mainFrame_);
    connect(mainFrame_->action(CMainFrame::Command::About), &QAction::triggered, this, &CMarrowApp::OnAppAbout);

    // 8. Files sent by later starts of the program. The desktop learns of the document
    // type from the installed files, not from anything written here.
    instanceServer_ = std::make_unique<SingleInstanceServer>();
    if (!instanceName_.isEmpty() && !instanceServer_->listen(instanceName_))
        qWarning("Marrow: cannot listen on %s; files opened later will start another editor.", qPrintable(instanceName_));
    connect(instanceServer_.get(), &SingleInstanceServer::filesReceived, mainFrame_.get(), &CMainFrame::openFiles);
    instanceServer_->setAccepting([frame = mainFrame_.get()] { return frame->acceptsFiles(); });

    // 10. Show the window, then 9. open what the command line named.
    mainFrame_->show();
    if (!files.isEmpty())
        mainFrame_->openFiles(files);
    return true;
}

void CMarrowApp::OnAppAbout()
{
    CAboutDlg about(mainFrame_.get());
    about.exec();
}
