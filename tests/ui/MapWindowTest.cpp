// The map window: opened from View > Map for the active save, one per save, closed with
// it, zoomed and panned, the square under the mouse described, the map exported as a
// PNG, an early save told plainly it has no map, and the save never marked modified.

#include "CDocManagerEx.h"
#include "CMainFrame.h"
#include "CMapWindow.h"
#include "MarrowDocument.h"
#include "ShellTestSupport.h"
#include "map/MapImage.h"
#include "savefile/ByteOrder.h"
#include "support/LaterSaveBuilder.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace shelltest;
using Command = CMainFrame::Command;
using marrow::test::ByteVector;

namespace {

// A builder save whose city stands on square (2, 2) of an 8 x 6 map, named "Roma" and
// owned by slot 1 (the Romans), who also own the land under it.
ByteVector saveWithCity()
{
    marrow::test::LaterSavePlan plan;
    plan.width = 8;
    plan.height = 6;
    ByteVector bytes = marrow::test::buildLaterSave(plan);
    const marrow::test::LaterOffsets offsets = marrow::test::laterOffsets(plan);
    for (const auto& tiles : offsets.tiles) {
        bytes[tiles[0] + 1] = 0;                        // nobody's
        marrow::le::store32(bytes.data() + tiles[0] + 4, 0xFFFFFFFF);  // no resource
        bytes[tiles[1] + 5] = 13 << 4;                  // ocean
    }
    const auto& city = offsets.tiles.at(2 * 4 + 1);     // (2, 2)
    bytes[city[0] + 1] = 1;
    bytes[city[1] + 5] = 2 << 4;                        // grassland
    std::uint8_t* record = bytes.data() + offsets.cityRecords.at(0);
    marrow::le::store16(record + 4, 2);
    marrow::le::store16(record + 6, 2);
    record[8] = 1;
    std::uint8_t* name = bytes.data() + offsets.cityNames.at(0);
    std::fill_n(name, 24, std::uint8_t{0});
    std::copy_n("Roma", 4, name);
    return bytes;
}

QList<CMapWindow*> mapWindows(Shell& shell)
{
    return shell.frame().findChildren<CMapWindow*>(Qt::FindDirectChildrenOnly);
}

} // namespace

class MapWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { clearSettings(); }

    void opensOnePerSaveAndClosesWithIt();
    void describesTheSquareUnderTheMouse();
    void zoomsAndPans();
    void exportsThePicture();
    void earlySaveHasNoMap();
};

void MapWindowTest::opensOnePerSaveAndClosesWithIt()
{
    Shell shell;
    shell.start();
    QVERIFY(!shell.frame().action(Command::ViewMap)->isEnabled());
    const QString path = shell.writeFile("world.sav", saveWithCity());
    shell.start({path});
    MarrowDocument* document = shell.activeDocument();
    QVERIFY(document != nullptr);
    QVERIFY(shell.frame().action(Command::ViewMap)->isEnabled());

    shell.frame().action(Command::ViewMap)->trigger();
    shell.frame().action(Command::ViewMap)->trigger();
    QCOMPARE(mapWindows(shell).size(), 1);
    CMapWindow* window = mapWindows(shell).first();
    QVERIFY(window->isVisible());
    QVERIFY(window->canvas() != nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("Map - world.sav"));
    QVERIFY(!document->isModified());

    QPointer<CMapWindow> watched(window);
    shell.documents().OnFileClose(*document);
    settle();
    QVERIFY(watched.isNull());
}

void MapWindowTest::describesTheSquareUnderTheMouse()
{
    Shell shell;
    shell.start({shell.writeFile("world.sav", saveWithCity())});
    shell.frame().action(Command::ViewMap)->trigger();
    CMapWindow* window = mapWindows(shell).first();
    MapCanvas* canvas = window->canvas();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    const QString text = canvas->squareTextAt(canvas->centreOf(2, 2));
    QVERIFY2(text.startsWith(QStringLiteral("(2, 2) Grassland")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Owner: Romans (slot 1)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("City: Roma")), qPrintable(text));
    QCOMPARE(canvas->squareTextAt(canvas->centreOf(3, 3)), QStringLiteral("(3, 3) Ocean"));

    // Moving the mouse there shows the same text below the map.
    const QPointF centre = canvas->centreOf(2, 2);
    QMouseEvent hover(QEvent::MouseMove, centre, canvas->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &hover);
    QCOMPARE(window->findChild<QLabel*>("MapStatus")->text(), text);

    // The legend names the civilisation beside its colour.
    bool named = false;
    for (const QLabel* label : window->findChildren<QLabel*>())
        named = named || label->text() == QStringLiteral("Romans (slot 1)");
    QVERIFY(named);
    QVERIFY(!shell.activeDocument()->isModified());
}

void MapWindowTest::zoomsAndPans()
{
    Shell shell;
    shell.start({shell.writeFile("world.sav", saveWithCity())});
    shell.frame().action(Command::ViewMap)->trigger();
    CMapWindow* window = mapWindows(shell).first();
    MapCanvas* canvas = window->canvas();
    window->resize(420, 320);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    canvas->setFocus();

    // Fitted on opening: the whole map shows.
    const double fitted = canvas->zoom();
    QVERIFY(canvas->centreOf(0, 0).x() >= 0 && canvas->centreOf(7, 5).x() <= canvas->width());
    QTest::keyClick(canvas, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(canvas->zoom() > fitted);
    QTest::keyClick(canvas, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(canvas->zoom() < fitted);

    // The wheel zooms around the pointer: the square under it stays under it.
    const QPointF anchor = canvas->centreOf(2, 2);
    QWheelEvent wheel(anchor, canvas->mapToGlobal(anchor), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    const double before = canvas->zoom();
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY(canvas->zoom() > before);
    QVERIFY((canvas->centreOf(2, 2) - anchor).manhattanLength() < 0.01);

    // Arrow keys and dragging move the map under the window.
    const QPointF start = canvas->centreOf(2, 2);
    QTest::keyClick(canvas, Qt::Key_Left);
    QVERIFY(canvas->centreOf(2, 2).x() > start.x());
    const QPointF beforeDrag = canvas->centreOf(2, 2);
    // A drag is no click: nothing is chosen on the map.
    QSignalSpy clicks(canvas, &MapCanvas::squareClicked);
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 130), canvas->mapToGlobal(QPointF(80, 130)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(80, 130));
    QCOMPARE(canvas->centreOf(2, 2), beforeDrag + QPointF(-20, 30));
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!canvas->markedSquare());

    canvas->fitToWindow();
    QCOMPARE(canvas->zoom(), fitted);
    QVERIFY(!shell.activeDocument()->isModified());
}

void MapWindowTest::exportsThePicture()
{
    Shell shell;
    shell.start({shell.writeFile("world.sav", saveWithCity())});
    const QString target = shell.path("world.png");
    shell.fileDialog.answers.push_back(target);
    QVERIFY(shell.frame().action(Command::ExportMap)->isEnabled());
    shell.frame().action(Command::ExportMap)->trigger();
    QCOMPARE(shell.fileDialog.requests.size(), 1);
    QCOMPARE(shell.fileDialog.requests.first().defaultSuffix, QStringLiteral("png"));
    QCOMPARE(shell.fileDialog.requests.first().fileName, target);

    const QImage written(target);
    QVERIFY(!written.isNull());
    QCOMPARE(written.size(), QSize(marrow::map::kDefaultScale * 9, marrow::map::kDefaultScale * 7));
    // The city's mark at its square's centre.
    QCOMPARE(written.pixelColor(marrow::map::kDefaultScale * 3, marrow::map::kDefaultScale * 3), QColor(Qt::white));
    QVERIFY(shell.prompter.prompts.isEmpty());
    QVERIFY(!shell.activeDocument()->isModified());

    // Cancelling the dialog writes nothing.
    QFile::remove(target);
    shell.frame().action(Command::ExportMap)->trigger();
    QVERIFY(!QFile::exists(target));
}

void MapWindowTest::earlySaveHasNoMap()
{
    Shell shell;
    shell.start({shell.writeStandardSave("early.sav")});
    shell.frame().action(Command::ViewMap)->trigger();
    CMapWindow* window = mapWindows(shell).first();
    QVERIFY(window->canvas() == nullptr);
    QVERIFY(window->absenceText().contains(QStringLiteral("early generation")));

    // Export says the same, and asks for no file name.
    shell.frame().action(Command::ExportMap)->trigger();
    QVERIFY(shell.fileDialog.requests.isEmpty());
    QCOMPARE(shell.prompter.prompts.size(), 1);
    QVERIFY(shell.prompter.prompts.first().text.contains(QStringLiteral("early generation")));
}

QTEST_MAIN(MapWindowTest)
#include "MapWindowTest.moc"
