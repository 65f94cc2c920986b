// The game window: opened from View > Game, one per save and closed with it; its tables
// hold what the core reads, sort numbers as numbers, narrow to one civilisation and to a
// text; a city or unit chosen is shown on the map and a square clicked on the map is
// chosen back; it follows the document's changes; and an early or cut save says what it
// cannot list.

#include "CDocManagerEx.h"
#include "CGameWindow.h"
#include "CMainFrame.h"
#include "CMapWindow.h"
#include "GameTableModels.h"
#include "MarrowDocument.h"
#include "ShellTestSupport.h"
#include "document/GameColumns.h"
#include "document/GameView.h"
#include "savefile/ByteOrder.h"
#include "support/LaterSaveBuilder.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>

using namespace shelltest;
using Command = CMainFrame::Command;
using Tab = CGameWindow::Tab;
using marrow::test::ByteVector;

namespace {

constexpr std::array kTabs{Tab::Civilisations, Tab::Cities, Tab::Units, Tab::Technologies};

QString realSave(const char* name)
{
    return QStringLiteral(MARROW_REALDATA_DIR "/") + QString::fromLatin1(name);
}

// An 8 x 6 map with the city "Roma" of the Romans (slot 1) on (2, 2), one unit of theirs
// in it and one on (5, 3); the Greeks (slot 2) own the other unit, on (5, 3) too.
ByteVector populatedSave()
{
    marrow::test::LaterSavePlan plan;
    plan.width = 8;
    plan.height = 6;
    plan.units = 3;
    ByteVector bytes = marrow::test::buildLaterSave(plan);
    const marrow::test::LaterOffsets offsets = marrow::test::laterOffsets(plan);
    std::uint8_t* city = bytes.data() + offsets.cityRecords.at(0);
    marrow::le::store16(city + 4, 2);
    marrow::le::store16(city + 6, 2);
    city[8] = 1;
    std::uint8_t* name = bytes.data() + offsets.cityNames.at(0);
    std::fill_n(name, 24, std::uint8_t{0});
    std::copy_n("Roma", 4, name);
    const struct {
        std::int32_t id, x, y, owner;
    } units[] = {{10, 2, 2, 1}, {11, 5, 3, 1}, {9, 5, 3, 2}};
    for (std::size_t u = 0; u < std::size(units); ++u) {
        std::uint8_t* unit = bytes.data() + offsets.units.at(u);
        marrow::le::store32(unit + 0, static_cast<std::uint32_t>(units[u].id));
        marrow::le::store32(unit + 4, static_cast<std::uint32_t>(units[u].x));
        marrow::le::store32(unit + 8, static_cast<std::uint32_t>(units[u].y));
        marrow::le::store32(unit + 20, static_cast<std::uint32_t>(units[u].owner));
        marrow::le::store32(unit + 64, 0xFFFFFFFF);  // carried by nothing
    }
    return bytes;
}

// What the core reads of the document, as the window should show it.
marrow::GameContents readDirectly(MarrowDocument& document)
{
    return marrow::readGame(document.doc(), document.form());
}

QStringList column(const QTableView* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts.append(table->model()->index(row, column).data().toString());
    return texts;
}

int columnOf(const QTableView* table, const QString& heading)
{
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (table->model()->headerData(c, Qt::Horizontal).toString() == heading)
            return c;
    return -1;
}

// Every table's rows against the core's lists, and the technologies' columns: their own,
// then one per civilisation.
void compareWithCore(const CGameWindow& window, const marrow::GameContents& game)
{
    QCOMPARE(window.table(Tab::Civilisations)->model()->rowCount(), int(game.civilisations.size()));
    QCOMPARE(window.table(Tab::Cities)->model()->rowCount(), int(game.cities.size()));
    QCOMPARE(window.table(Tab::Units)->model()->rowCount(), int(game.units.size()));
    QCOMPARE(window.table(Tab::Technologies)->model()->rowCount(), int(game.techs.size()));
    QCOMPARE(window.table(Tab::Technologies)->model()->columnCount(), int(marrow::kTechColumns.size() + game.civilisations.size()));
    QCOMPARE(window.table(Tab::Cities)->model()->columnCount(), int(marrow::kCityColumns.size()));
    QCOMPARE(window.table(Tab::Units)->model()->columnCount(), int(marrow::kUnitColumns.size()));
}

// Each civilisation chosen in turn narrows every tab to its own; All shows all again.
void checkCivilisationFilter(CGameWindow& window, const marrow::GameContents& game)
{
    QComboBox* filter = window.civilisationFilter();
    QCOMPARE(filter->count(), int(game.civilisations.size()) + 1);
    for (int entry = 1; entry < filter->count(); ++entry) {
        filter->setCurrentIndex(entry);
        const marrow::GameCivilisation& civ = game.civilisations.at(std::size_t(entry - 1));
        QCOMPARE(filter->currentText(), QString::fromStdString(civ.name));
        const auto owned = [&](const auto& rows) {
            return int(std::ranges::count_if(rows, [&](const auto& row) { return row.owner == civ.slot; }));
        };
        QCOMPARE(window.table(Tab::Civilisations)->model()->rowCount(), 1);
        QCOMPARE(window.table(Tab::Cities)->model()->rowCount(), owned(game.cities));
        QCOMPARE(window.table(Tab::Units)->model()->rowCount(), owned(game.units));
        const QAbstractItemModel* techs = window.table(Tab::Technologies)->model();
        QCOMPARE(techs->rowCount(), int(civ.techs.size()));
        // Its own column of marks alone, marked on every row.
        QCOMPARE(techs->columnCount(), int(marrow::kTechColumns.size()) + 1);
        QCOMPARE(techs->headerData(techs->columnCount() - 1, Qt::Horizontal).toString(), QString::fromStdString(civ.name));
        for (const QString& mark : column(window.table(Tab::Technologies), techs->columnCount() - 1))
            QCOMPARE(mark, QString::fromUtf8(marrow::kKnownMark));
    }
    filter->setCurrentIndex(0);
    compareWithCore(window, game);
}

// Sorting a numeric column orders its numbers, not their texts, both ways.
void checkNumericSort(QTableView* table, const QString& heading)
{
    const int c = columnOf(table, heading);
    QVERIFY2(c >= 0, qPrintable(heading));
    const auto numbers = [&] {
        QList<qlonglong> values;
        for (const QString& text : column(table, c))
            if (!text.isEmpty())
                values.append(text.toLongLong());
        return values;
    };
    table->sortByColumn(c, Qt::AscendingOrder);
    const QList<qlonglong> ascending = numbers();
    QVERIFY(std::ranges::is_sorted(ascending));
    table->sortByColumn(c, Qt::DescendingOrder);
    QVERIFY(std::ranges::is_sorted(numbers(), std::greater<>()));
    QCOMPARE(numbers().size(), ascending.size());
}

bool hasText(const QTableView* table, const QString& text)
{
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (column(table, c).contains(text))
            return true;
    return false;
}

} // namespace

class GameWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { clearSettings(); }

    void opensOnePerSaveAndClosesWithIt();
    void sortsAndFilters();
    void showsTheChosenSquareOnTheMap();
    void followsTheDocumentsChanges();
    void keyboardReachesFiltersTabsAndTables();
    void saysWhatItCannotList_data();
    void saysWhatItCannotList();
    void realMidGameSave();
    void timesTheLargestRealSave();
};

void GameWindowTest::opensOnePerSaveAndClosesWithIt()
{
    Shell shell;
    shell.start();
    QVERIFY(!shell.frame().action(Command::ViewGame)->isEnabled());
    shell.start({shell.writeFile("world.sav", populatedSave())});
    MarrowDocument* document = shell.activeDocument();
    QVERIFY(shell.frame().action(Command::ViewGame)->isEnabled());

    CGameWindow* window = openGameWindow(shell);
    QVERIFY(window != nullptr);
    QCOMPARE(openGameWindow(shell), window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Game - world.sav"));
    QCOMPARE(window->tabs()->count(), 4);
    const marrow::GameContents game = readDirectly(*document);
    QCOMPARE(game.units.size(), std::size_t{3});
    compareWithCore(*window, game);
    QVERIFY(window->stoppedText().isEmpty());
    QVERIFY(window->findChild<QWidget*>("GameStopped")->isHidden());
    // The owners are named, the city as the save names it.
    QCOMPARE(column(window->table(Tab::Cities), 1), QStringList{"Roma"});
    QCOMPARE(column(window->table(Tab::Cities), 2), QStringList{"Romans"});
    QCOMPARE(column(window->table(Tab::Units), 3), (QStringList{"Romans", "Romans", "Greeks"}));
    QVERIFY(!document->isModified());

    QPointer<CGameWindow> watched(window);
    shell.documents().OnFileClose(*document);
    settle();
    QVERIFY(watched.isNull());
}

void GameWindowTest::sortsAndFilters()
{
    Shell shell;
    shell.start({shell.writeFile("world.sav", populatedSave())});
    CGameWindow* window = openGameWindow(shell);
    const marrow::GameContents game = readDirectly(*shell.activeDocument());

    // Gold 75, 300 and 10: as texts "10" < "300" < "75".
    QTableView* civs = window->table(Tab::Civilisations);
    const int gold = columnOf(civs, QStringLiteral("Gold"));
    civs->sortByColumn(gold, Qt::AscendingOrder);
    QCOMPARE(column(civs, gold), (QStringList{"10", "75", "300"}));
    checkNumericSort(window->table(Tab::Units), QStringLiteral("Id"));
    QCOMPARE(column(window->table(Tab::Units), 0), (QStringList{"11", "10", "9"}));
    // Sorted by a text column, case aside.
    civs->sortByColumn(columnOf(civs, QStringLiteral("Name")), Qt::AscendingOrder);
    QCOMPARE(column(civs, 1).first(), QStringLiteral("Barbarians"));

    checkCivilisationFilter(*window, game);

    // The text filter keeps the rows holding the text in any column, on every tab.
    window->textFilter()->setText(QStringLiteral("greek"));
    QCOMPARE(window->table(Tab::Civilisations)->model()->rowCount(), 1);
    QCOMPARE(window->table(Tab::Units)->model()->rowCount(), 1);
    QCOMPARE(window->table(Tab::Cities)->model()->rowCount(), 0);
    // With a civilisation chosen too, both must hold.
    window->civilisationFilter()->setCurrentIndex(1);  // the Romans
    QCOMPARE(window->table(Tab::Units)->model()->rowCount(), 0);
    window->textFilter()->clear();
    QCOMPARE(window->table(Tab::Units)->model()->rowCount(), 2);
}

void GameWindowTest::showsTheChosenSquareOnTheMap()
{
    Shell shell;
    shell.start({shell.writeFile("world.sav", populatedSave())});
    MarrowDocument& document = *shell.activeDocument();
    CGameWindow* window = openGameWindow(shell);
    QVERIFY(CMapWindow::findFor(document, &shell.frame()) == nullptr);

    // Choosing the city opens the map on its square.
    QTableView* cities = window->table(Tab::Cities);
    cities->selectRow(0);
    CMapWindow* map = CMapWindow::findFor(document, &shell.frame());
    QVERIFY(map != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(map));
    MapCanvas* canvas = map->canvas();
    QCOMPARE(canvas->markedSquare(), std::optional<QPoint>(QPoint(2, 2)));
    const QPointF middle(canvas->width() / 2.0, canvas->height() / 2.0);
    QVERIFY((canvas->centreOf(2, 2) - middle).manhattanLength() < 1.0);

    // A unit, in the window already open, and through the filter's order.
    QTableView* units = window->table(Tab::Units);
    units->sortByColumn(0, Qt::AscendingOrder);
    units->selectRow(0);  // id 9, on (5, 3)
    QCOMPARE(canvas->markedSquare(), std::optional<QPoint>(QPoint(5, 3)));
    QVERIFY((canvas->centreOf(5, 3) - middle).manhattanLength() < 1.0);
    QCOMPARE(CMapWindow::findFor(document, &shell.frame()), map);

    // A click on the map chooses back: the city first where it stands, else the first
    // unit there in the save's order, also when the filters hid it.
    window->civilisationFilter()->setCurrentIndex(2);  // the Greeks
    const auto clickAt = [&](int x, int y) {
        const QPoint at = canvas->centreOf(x, y).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    };
    clickAt(2, 2);
    QCOMPARE(window->tabs()->currentIndex(), int(Tab::Cities));
    QCOMPARE(cities->selectionModel()->selectedRows(1).size(), 1);
    QCOMPARE(cities->selectionModel()->selectedRows(1).first().data().toString(), QStringLiteral("Roma"));
    QCOMPARE(window->civilisationFilter()->currentIndex(), 0);
    clickAt(5, 3);
    QCOMPARE(window->tabs()->currentIndex(), int(Tab::Units));
    QCOMPARE(units->selectionModel()->selectedRows().first().data().toString(), QStringLiteral("11"));
    QCOMPARE(canvas->markedSquare(), std::optional<QPoint>(QPoint(5, 3)));
    // An empty square chooses nothing.
    clickAt(7, 5);
    QCOMPARE(units->selectionModel()->selectedRows().first().data().toString(), QStringLiteral("11"));
    QVERIFY(!document.isModified());
}

void GameWindowTest::followsTheDocumentsChanges()
{
    Shell shell;
    shell.start({shell.writeFile("world.sav", populatedSave())});
    MarrowDocument& document = *shell.activeDocument();
    CGameWindow* window = openGameWindow(shell);
    window->civilisationFilter()->setCurrentIndex(2);  // the Greeks

    QVERIFY(document.form().setGold(1, 4321).accepted);
    QTableView* civs = window->table(Tab::Civilisations);
    QCOMPARE(column(civs, columnOf(civs, QStringLiteral("Gold"))), QStringList{"4321"});
    // The chosen civilisation stays chosen across the reading.
    QCOMPARE(window->civilisationFilter()->currentText(), QStringLiteral("Greeks"));
}

void GameWindowTest::keyboardReachesFiltersTabsAndTables()
{
    Shell shell;
    shell.start({shell.writeFile("world.sav", populatedSave())});
    CGameWindow* window = openGameWindow(shell);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // Ctrl+F goes to the text, from anywhere in the window.
    window->table(Tab::Civilisations)->setFocus();
    QTest::keyClick(window->table(Tab::Civilisations), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->textFilter()));
    QTest::keyClicks(window->textFilter(), QStringLiteral("roma"));
    QCOMPARE(window->table(Tab::Cities)->model()->rowCount(), 1);

    // Tab goes from the text to the tabs and into the table.
    QTest::keyClick(window->textFilter(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->tabs()->tabBar()));
    QTest::keyClick(window->tabs()->tabBar(), Qt::Key_Right);
    QCOMPARE(window->tabs()->currentIndex(), int(Tab::Cities));
    QTest::keyClick(window->tabs()->tabBar(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->table(Tab::Cities)));
    // Back to the civilisation filter.
    QTest::keyClick(window->table(Tab::Cities), Qt::Key_Backtab);
    QTest::keyClick(window->tabs()->tabBar(), Qt::Key_Backtab);
    QTest::keyClick(window->textFilter(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->civilisationFilter()));
}

void GameWindowTest::saysWhatItCannotList_data()
{
    QTest::addColumn<bool>("early");
    QTest::newRow("early save") << true;
    QTest::newRow("later save cut short") << false;
}

void GameWindowTest::saysWhatItCannotList()
{
    QFETCH(bool, early);
    Shell shell;
    CGameWindow* window = startWithGameWindow(shell, writeEarlyOrCutSave(shell, early));
    QVERIFY(window != nullptr);
    MarrowDocument& document = *shell.activeDocument();
    const marrow::GameContents game = readDirectly(document);
    compareWithCore(*window, game);

    if (early) {
        QVERIFY(!game.unitsMissing.empty() && !game.techsMissing.empty());
        QCOMPARE(window->absenceText(Tab::Units), QString::fromStdString(game.unitsMissing));
        QCOMPARE(window->absenceText(Tab::Technologies), QString::fromStdString(game.techsMissing));
        QVERIFY(!window->table(Tab::Units)->isVisibleTo(window));
        QVERIFY(window->table(Tab::Cities)->model()->rowCount() > 0);
        QVERIFY(window->stoppedText().isEmpty());
    } else {
        QVERIFY(!game.stopped.empty());
        QCOMPARE(window->stoppedText(), QString::fromStdString(game.stopped));
        QVERIFY(window->findChild<QWidget*>("GameStopped")->isVisibleTo(window));
        for (const Tab tab : kTabs)
            QVERIFY(window->absenceText(tab).isEmpty());
    }
    // A city without a square opens no map.
    window->table(Tab::Cities)->selectRow(0);
    if (early)
        QVERIFY(CMapWindow::findFor(document, &shell.frame()) == nullptr);
}

void GameWindowTest::realMidGameSave()
{
    const QString path = realSave("contest-a-turn238.dcl.sav");
    if (!QFile::exists(path))
        QSKIP("the real mid-game save is not at hand");
    Shell shell;
    CGameWindow* window = startWithGameWindow(shell, path);
    QVERIFY(window != nullptr);
    const marrow::GameContents game = readDirectly(*shell.activeDocument());
    QVERIFY(!game.units.empty() && !game.cities.empty() && !game.techs.empty());
    QVERIFY(game.stopped.empty());
    compareWithCore(*window, game);
    checkNumericSort(window->table(Tab::Units), QStringLiteral("Id"));
    checkNumericSort(window->table(Tab::Cities), QStringLiteral("Size"));
    checkNumericSort(window->table(Tab::Technologies), QStringLiteral("Cost"));
    checkCivilisationFilter(*window, game);
    // Wonders are marked among the buildings.
    QVERIFY(std::ranges::any_of(game.cities, [&](const marrow::GameCity& city) {
        return std::ranges::any_of(city.buildings, [&](std::int32_t b) { return game.isWonder(b); });
    }));
    const QStringList buildings = column(window->table(Tab::Cities), columnOf(window->table(Tab::Cities), QStringLiteral("Buildings")));
    QVERIFY(std::ranges::any_of(buildings, [](const QString& text) { return text.startsWith(QString::fromUtf8(marrow::kWonderMark)); }));
    QVERIFY(hasText(window->table(Tab::Technologies), QString::fromUtf8(marrow::kKnownMark)));
}

// The window should open within 1.5 times the time the document takes to open; printed
// (medians of five), not asserted, as a loaded machine makes any time unreliable.
void GameWindowTest::timesTheLargestRealSave()
{
    const QString path = realSave("later-gen-turn594-victory.sav");
    if (!QFile::exists(path))
        QSKIP("the largest real save is not at hand");
    Shell shell;
    shell.start();
    constexpr int kRuns = 5;
    std::array<double, kRuns> documentTimes{};
    std::array<double, kRuns> windowTimes{};
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(shell.documents().OpenDocumentFile(path) != nullptr);
        QCoreApplication::processEvents();
        documentTimes[std::size_t(run)] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        CGameWindow* window = openGameWindow(shell);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        windowTimes[std::size_t(run)] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        compareWithCore(*window, readDirectly(*shell.activeDocument()));
        shell.documents().OnFileClose(*shell.activeDocument());
        settle();
    }
    std::ranges::sort(documentTimes);
    std::ranges::sort(windowTimes);
    const double document = documentTimes[kRuns / 2];
    const double window = windowTimes[kRuns / 2];
    qInfo("later-gen-turn594-victory.sav, medians of %d: document opened in %.1f ms, game window in %.1f ms (%.2f times)", kRuns,
          document, window, window / document);
}

QTEST_MAIN(GameWindowTest)
#include "GameWindowTest.moc"
