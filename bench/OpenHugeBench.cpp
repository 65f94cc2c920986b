// Opening the huge save in the editor until its form is shown: the time a user waits
// between choosing the file and seeing the civilisations; saving it; and opening the game
// window of the largest real save. A Qt Test benchmark; run it
// through bench/run, which gives it private settings and the offscreen platform, as the
// editor records the file in its recent-file list.

#include "CChildFrame.h"
#include "CGameWindow.h"
#include "CMainFrame.h"
#include "CDocManagerEx.h"
#include "CMarrowApp.h"
#include "CMarrowView.h"
#include "FileDialog.h"
#include "MarrowDocument.h"
#include "Prompter.h"
#include "support/HugeSave.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Nothing may ask the user anything while the save opens; anything asked is counted.
class CountingPrompter final : public Prompter {
public:
    void showMessage(QWidget*, const QString&, const QString&, QMessageBox::Icon) override { ++asked; }
    void showDetailedMessage(QWidget*, const QString&, const QString&, const QString&, QMessageBox::Icon) override
    {
        ++asked;
    }
    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                    QMessageBox::Icon) override
    {
        ++asked;
        return QMessageBox::Cancel;
    }
    bool confirm(QWidget*, const QString&, const QString&, const QString&) override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

class NoFileDialog final : public FileDialog {
public:
    std::optional<QString> run(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
};

} // namespace

class OpenHugeBench : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        path_ = folder_.filePath(QStringLiteral("huge.sav"));
        marrow::test::writeFile(path_.toStdString(), marrow::test::buildHugeSave());
    }

    void openUntilTheFormIsShown() { openAndShow(path_); }

    // Saving the opened huge save over itself: File > Save with nothing to ask.
    void saveTheOpenedSave()
    {
        CountingPrompter prompter;
        NoFileDialog fileDialog;
        CMarrowApp app(prompter, fileDialog, folder_.filePath(QStringLiteral("instance.socket")));
        QVERIFY(app.InitInstance());
        CDocManagerEx& documents = *app.docManager();
        MarrowDocument* document = documents.OpenDocumentFile(path_);
        QVERIFY(document != nullptr);
        std::vector<qint64> times;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            QVERIFY(documents.OnFileSave(*document));
            times.push_back(timer.nsecsElapsed());
        }
        QCOMPARE(prompter.asked, 0);
        documents.CloseAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
        QTest::setBenchmarkResult(static_cast<qreal>(times[kRuns / 2]) / 1e6, QTest::WalltimeMilliseconds);
    }

    // The largest save of the later generation the game wrote, when bench/run names one.
    void openLargestLaterSave()
    {
        const QString later = qEnvironmentVariable("MARROW_BENCH_LATER_SAVE");
        if (later.isEmpty() || !QFile::exists(later))
            QSKIP("MARROW_BENCH_LATER_SAVE names no file");
        openAndShow(later);
    }

    // The game window of that save, from View > Game until it is shown, the save open:
    // bench/run sets it beside the time the save takes to open.
    void openGameWindowOfLargestLaterSave()
    {
        const QString later = qEnvironmentVariable("MARROW_BENCH_LATER_SAVE");
        if (later.isEmpty() || !QFile::exists(later))
            QSKIP("MARROW_BENCH_LATER_SAVE names no file");
        CountingPrompter prompter;
        NoFileDialog fileDialog;
        CMarrowApp app(prompter, fileDialog, folder_.filePath(QStringLiteral("instance.socket")));
        QVERIFY(app.InitInstance());
        QVERIFY(app.docManager()->OpenDocumentFile(later) != nullptr);
        CMainFrame& frame = *app.mainFrame();
        std::vector<qint64> times;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            frame.action(CMainFrame::Command::ViewGame)->trigger();
            CGameWindow* window = frame.findChild<CGameWindow*>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(window != nullptr);
            QVERIFY(QTest::qWaitFor([&] { return window->isVisible(); }));
            QCoreApplication::processEvents();
            times.push_back(timer.nsecsElapsed());
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(prompter.asked, 0);
        app.docManager()->CloseAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
        QTest::setBenchmarkResult(static_cast<qreal>(times[kRuns / 2]) / 1e6, QTest::WalltimeMilliseconds);
    }

private:
    void openAndShow(const QString& path)
    {
        CountingPrompter prompter;
        NoFileDialog fileDialog;
        CMarrowApp app(prompter, fileDialog, folder_.filePath(QStringLiteral("instance.socket")));
        QVERIFY(app.InitInstance());
        CDocManagerEx& documents = *app.docManager();
        std::vector<qint64> times;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            QVERIFY(documents.OpenDocumentFile(path) != nullptr);
            CChildFrame* frame = documents.activeFrame();
            QVERIFY(frame != nullptr);
            QVERIFY(QTest::qWaitFor([&] { return frame->view().isVisible(); }));
            QCoreApplication::processEvents();
            times.push_back(timer.nsecsElapsed());

            QCOMPARE(prompter.asked, 0);
            documents.CloseAllDocuments();
            for (int i = 0; i < 3; ++i) {  // lets the closed windows and documents go
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
        }
        std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
        QTest::setBenchmarkResult(static_cast<qreal>(times[kRuns / 2]) / 1e6, QTest::WalltimeMilliseconds);
    }

    static constexpr int kRuns = 5;  // the result is their median
    QTemporaryDir folder_;
    QString path_;
};

QTEST_MAIN(OpenHugeBench)
#include "OpenHugeBench.moc"
