// The desktop editor: marrow [FILE...]. A second start hands its files to the editor
// that is already running and exits.

#include "CMarrowApp.h"
#include "FileDialog.h"
#include "Prompter.h"
#include "SettingsKeys.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QCommandLineParser>

#include <csignal>

int main(int argc, char* argv[])
{
    // A file-size limit must fail the write (and leave the old file), not kill the editor.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication application(argc, argv);
    QApplication::setOrganizationName(settings::kOrganization);
    QApplication::setApplicationName(settings::kApplication);
    QApplication::setApplicationVersion(QString::fromLatin1(CMarrowApp::kVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tallowmere.marrow"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Editor for saved games."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Save files to open."), QStringLiteral("[FILE...]"));
    parser.process(application);
    const QStringList files = parser.positionalArguments();

    const QString instanceName = SingleInstanceServer::defaultName();
    if (SingleInstanceServer::handOver(instanceName, files))
        return 0;

    MessageBoxPrompter prompter;
    QtFileDialog fileDialog;
    CMarrowApp marrow(prompter, fileDialog, instanceName);
    if (!marrow.InitInstance(files))
        return 1;
    return application.exec();
}
