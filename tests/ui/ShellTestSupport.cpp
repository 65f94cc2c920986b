/*
 * Runs the editor inside the test process, with scripted answers and files in a temporary folder.
 * Shell owns the application: start() builds it and stop() destroys it, then pumps events until
 * deferred deletions are done. Its accessors keep no state of their own but ask the running
 * application each time, so they need start() first.
 */
#include "ShellTestSupport.h"

#include "CChildFrame.h"
#include "CDocManagerEx.h"
#include "CGameWindow.h"
#include "CMainFrame.h"
#include "CMarrowApp.h"
#include "MarrowDocument.h"
#include "SettingsKeys.h"
#include "SingleInstance.h"
#include "support/LaterSaveBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <chrono>
#include <csignal>
#include <future>
#include <sys/resource.h>

namespace shelltest {

// GCC 12 at -O2 reports the QString inside a moved std::optional as maybe uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<QString> ScriptedFileDialog::run(QWidget*, const FileDialogRequest& request)
{
    // Recorded before the script is consulted, so a dialog cancelled for want of an answer still
    // shows up in requests.
    requests.append(request);
    if (answers.empty())
        return std::nullopt;
    std::optional<QString> answer(std::move(answers.front()));
    answers.pop_front();
    return answer;
}

Shell::Shell()
{
    // Done here and not in start(), so settings survive a stop() and start() on one Shell.
    clearSettings();
}

Shell::~Shell()
{
    // Runs while the prompter, dialog and folder still exist, since deletions that settle()
    // delivers may reach them.
    stop();
}

void Shell::start(const QStringList& files)
{
    // Call stop() before starting again: the new application is built before the assignment
    // destroys the old one.
    app_ = std::make_unique<CMarrowApp>(prompter, fileDialog, instanceName());
    if (!app_->InitInstance(files))
        qFatal("start-up failed");
}

void Shell::stop()
{
    app_.reset();
    settle();
}

CMainFrame& Shell::frame() const
{
    return *app_->mainFrame();
}

CDocManagerEx& Shell::documents() const
{
    return *app_->docManager();
}

QList<MarrowDocument*> Shell::openDocuments() const
{
    return documents().documents();
}

MarrowDocument* Shell::activeDocument() const
{
    return documents().activeDocument();
}

QList<CChildFrame*> Shell::frames() const
{
    QList<CChildFrame*> all;
    for (MarrowDocument* document : openDocuments())
        all.append(documents().frames(*document));
    return all;
}

QString Shell::path(const QString& name) const
{
    return QDir(folder.path()).filePath(name);
}

QString Shell::writeFile(const QString& name, const marrow::test::ByteVector& bytes) const
{
    const QString file = path(name);
    marrow::test::writeFile(QFile::encodeName(file).toStdString(), bytes);
    return file;
}

QString Shell::writeStandardSave(const QString& name) const
{
    return writeFile(name, marrow::test::buildSave(marrow::test::standardSave()));
}

QString Shell::instanceName() const
{
    return path(QStringLiteral("instance.socket"));
}

void clearSettings()
{
    QSettings store(settings::kOrganization, settings::kApplication);
    store.clear();
    store.sync();
}

bool handOverFromAnotherStart(const QString& name, const QStringList& files, int timeoutMs)
{
    std::future<bool> result =
        std::async(std::launch::async, [&] { return SingleInstanceServer::handOver(name, files, timeoutMs); });
    // Waiting on get() alone would block the event loop that has to answer the worker. The loop
    // also keeps the captured references alive until the worker is done.
    while (result.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

void settle()
{
    // processEvents() alone leaves DeferredDelete events queued. Rounds repeat because one
    // deletion may post another: a window's in round one, its document's in round two.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

CGameWindow* openGameWindow(Shell& shell)
{
    shell.frame().action(CMainFrame::Command::ViewGame)->trigger();
    const auto windows = shell.frame().findChildren<CGameWindow*>(Qt::FindDirectChildrenOnly);
    return windows.size() == 1 ? windows.first() : nullptr;
}

CGameWindow* startWithGameWindow(Shell& shell, const QString& path)
{
    shell.start();
    if (shell.documents().OpenDocumentFile(path) == nullptr)
        return nullptr;
    return openGameWindow(shell);
}

QString writeEarlyOrCutSave(const Shell& shell, bool early)
{
    if (early)
        return shell.writeStandardSave(QStringLiteral("early.sav"));
    marrow::test::ByteVector cut = marrow::test::buildLaterSave({});
    cut.resize(cut.size() - 10);
    return shell.writeFile(QStringLiteral("cut.sav"), cut);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    // The signal's default action would end the process instead of letting the write fail. It
    // stays ignored afterwards.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    previous_ = limit.rlim_cur;
    // Only the soft limit drops; an unprivileged process could not raise the hard one again.
    // Nested limits of 4096 and 1024 unwind to 4096, then the original.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previous_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace shelltest
