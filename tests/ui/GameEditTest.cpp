// The game window as an editor: a tick or a checklist makes the bytes marrow-cli edit
// writes for the same edit, a plan that takes more is asked about first and Cancel
// changes nothing, the window's Undo and Redo walk the document's history, a refused
// edit says why on the status line and changes nothing, Check gives marrow-cli check's
// report, and saves that cannot be changed keep their editors off and say why.

#include "CDocManagerEx.h"
#include "CGameWindow.h"
#include "CMainFrame.h"
#include "GameTableModels.h"
#include "MarrowDocument.h"
#include "ShellTestSupport.h"
#include "document/GameColumns.h"
#include "document/GameView.h"
#include "document/SaveDocument.h"
#include "later/copies/GameCopies.h"

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace shelltest;
using Command = CMainFrame::Command;
using Tab = CGameWindow::Tab;

namespace {

const QString kContest = QStringLiteral(MARROW_REALDATA_DIR "/contest-a-turn238.dcl.sav");

// The bytes a save of the document would hold now, uncompressed.
QByteArray documentBytes(const MarrowDocument& document)
{
    const std::vector<std::uint8_t> bytes = marrow::composeSaveFile(document.doc(), marrow::Compression::Uncompressed);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// What marrow-cli edit writes for one option on the save, uncompressed.
QByteArray cliBytes(const QString& save, const QStringList& option, const QString& folder)
{
    const QString out = folder + QStringLiteral("/cli.sav");
    QProcess cli;
    cli.start(MARROW_CLI_PATH, QStringList{QStringLiteral("edit"), save} + option + QStringList{"--no-compress", "-o", out});
    cli.waitForFinished(60000);
    if (cli.exitCode() != 0)
        qWarning("marrow-cli: %s", cli.readAllStandardError().constData());
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QModelIndex shownCell(const CGameWindow& window, Tab tab, int sourceRow, int sourceColumn)
{
    const auto* proxy = static_cast<const QSortFilterProxyModel*>(window.table(tab)->model());
    return proxy->mapFromSource(proxy->sourceModel()->index(sourceRow, sourceColumn));
}

// The technology cell of tech and the civilisation in slot, as the table shows it.
QModelIndex techCell(const CGameWindow& window, std::int32_t slot, std::int32_t tech)
{
    const marrow::GameContents& game = window.game();
    const auto civ = std::ranges::find(game.civilisations, slot, &marrow::GameCivilisation::slot);
    const auto row = std::ranges::find(game.techs, tech, &marrow::GameTech::index);
    return shownCell(window, Tab::Technologies, int(row - game.techs.begin()),
                     int(marrow::kTechColumns.size() + std::size_t(civ - game.civilisations.begin())));
}

bool knows(const CGameWindow& window, std::int32_t slot, std::int32_t tech)
{
    const auto& civs = window.game().civilisations;
    const auto civ = std::ranges::find(civs, slot, &marrow::GameCivilisation::slot);
    return std::ranges::binary_search(civ->techs, tech);
}

// The first civilisation that can be edited, and a technology it lacks whose prerequisites
// are all known (missing empty) or not (missing non-empty), or one it knows that others
// it knows need.
struct TechCase {
    std::int32_t slot = -1;
    std::int32_t tech = -1;
    std::vector<std::int32_t> more;
};

enum class Want { KnownPrerequisites, MissingPrerequisites, KnownDependents };

TechCase findTech(const CGameWindow& window, Want want)
{
    const marrow::later::LaterSave& save = *window.document()->doc().Later();
    const marrow::later::TechnologyCopies techs(save);
    for (const marrow::GameCivilisation& civ : window.game().civilisations) {
        if (!marrow::later::civilisationRefusal(save, civ.slot).empty())
            continue;
        for (const marrow::GameTech& tech : window.game().techs) {
            const bool known = knows(window, civ.slot, tech.index);
            if (want == Want::KnownDependents) {
                if (known && !techs.knownDependents(civ.slot, tech.index).empty())
                    return {civ.slot, tech.index, techs.knownDependents(civ.slot, tech.index)};
                continue;
            }
            if (known || !techs.grant(civ.slot, {tech.index}).noChange.empty())
                continue;
            const std::vector<std::int32_t> missing = techs.missingPrerequisites(civ.slot, tech.index);
            if (missing.empty() == (want == Want::KnownPrerequisites))
                return {civ.slot, tech.index, missing};
        }
    }
    return {};
}

void tick(CGameWindow& window, const QModelIndex& cell, bool known)
{
    QVERIFY(cell.flags() & Qt::ItemIsUserCheckable);
    window.table(Tab::Technologies)->model()->setData(cell, known ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    // The edit is planned once the click is over.
    QCoreApplication::processEvents();
}

} // namespace

class GameEditTest : public QObject {
    Q_OBJECT

private slots:
    void init() { clearSettings(); }
    void makesTheCommandLinesBytes_data();
    void makesTheCommandLinesBytes();
    void asksBeforeTakingMore_data();
    void asksBeforeTakingMore();
    void unitEditsStoreOrSayWhy();
    void checkReportsAgreement();
    void editorsOffWhereTheSaveCannotChange_data();
    void editorsOffWhereTheSaveCannotChange();
};

void GameEditTest::makesTheCommandLinesBytes_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("a technology ticked") << QStringLiteral("tech");
    QTest::newRow("a building ticked in the checklist") << QStringLiteral("building");
    QTest::newRow("an era granted from the toolbar") << QStringLiteral("era");
    QTest::newRow("the map revealed from the toolbar") << QStringLiteral("map");
}

// The same edit makes the same bytes from the desktop and from marrow-cli; the window's
// Undo gives the opened bytes back and Ctrl+Y the edit again.
void GameEditTest::makesTheCommandLinesBytes()
{
    QFETCH(QString, edit);
    if (!QFile::exists(kContest))
        QSKIP("the real mid-game save is not at hand");
    Shell shell;
    CGameWindow* window = startWithGameWindow(shell, kContest);
    QVERIFY(window != nullptr);
    MarrowDocument& document = *shell.activeDocument();
    QVERIFY(window->editRefusal().isEmpty());
    const QByteArray opened = documentBytes(document);

    QStringList option;
    if (edit == QStringLiteral("tech")) {
        const TechCase found = findTech(*window, Want::KnownPrerequisites);
        QVERIFY(found.tech >= 0);
        tick(*window, techCell(*window, found.slot, found.tech), true);
        QVERIFY(knows(*window, found.slot, found.tech));
        option = {QStringLiteral("--grant-tech"), QStringLiteral("%1=%2").arg(found.slot).arg(found.tech)};
    } else if (edit == QStringLiteral("era") || edit == QStringLiteral("map")) {
        // The last civilisation that can be edited, from the button's menu (and for an era,
        // the last era of its submenu, which needs most), answering the question with yes.
        const TechCase found = findTech(*window, Want::KnownPrerequisites);
        const QString name = QString::fromStdString(std::ranges::find(window->game().civilisations, found.slot,
                                                                      &marrow::GameCivilisation::slot)->name);
        QAction* button = edit == QStringLiteral("era") ? window->grantEraAction() : window->revealAction();
        QVERIFY(button->isEnabled());
        const auto entries = button->menu()->actions();
        const auto entry = std::ranges::find(entries, name, &QAction::text);
        QVERIFY(entry != entries.end() && (*entry)->isEnabled());
        shell.prompter.answers = {QMessageBox::Ok};
        if (edit == QStringLiteral("map")) {
            (*entry)->trigger();
            option = {QStringLiteral("--reveal-map"), QString::number(found.slot)};
        } else {
            const auto eras = (*entry)->menu()->actions();
            QCOMPARE(eras.size(), qsizetype(window->game().eras.size()));
            eras.last()->trigger();
            option = {QStringLiteral("--grant-era"), QStringLiteral("%1=%2").arg(found.slot).arg(eras.size() - 1)};
            QVERIFY(shell.prompter.prompts.isEmpty() || shell.prompter.prompts.first().action.startsWith(QStringLiteral("Grant all ")));
        }
    } else {
        // A city and a building it lacks that is no wonder.
        const marrow::GameContents& game = window->game();
        // Copied: the window reads the save again after the edit.
        const marrow::GameCity city = game.cities.front();
        std::int32_t building = 0;
        while (game.isWonder(building) || std::ranges::binary_search(city.buildings, building))
            ++building;
        window->editBuildings(*city.id);
        auto* list = window->findChild<QListWidget*>(QStringLiteral("GameBuildingList"));
        QVERIFY(list != nullptr);
        QListWidgetItem* item = list->item(building);
        QCOMPARE(item->checkState(), Qt::Unchecked);
        item->setCheckState(Qt::Checked);
        QCOMPARE(list->item(building)->checkState(), Qt::Checked);
        option = {QStringLiteral("--building"), QStringLiteral("%1=+%2").arg(*city.id).arg(building)};
    }
    QVERIFY(window->statusText().isEmpty());
    const QByteArray edited = documentBytes(document);
    QVERIFY(edited != opened);
    QCOMPARE(edited, cliBytes(kContest, option, shell.folder.path()));
    QVERIFY(document.doc().NextUndo().has_value());

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(window->undoAction()->isEnabled());
    QTest::keySequence(window, QKeySequence::Undo);
    QCOMPARE(documentBytes(document), opened);
    QVERIFY(!document.doc().CanUndo());
    QVERIFY(!window->undoAction()->isEnabled());
    QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(documentBytes(document), edited);
    window->undoAction()->trigger();
    QCOMPARE(documentBytes(document), opened);

    // Edit > Undo and Redo of the main window walk the same history.
    QAction* mainUndo = shell.frame().action(Command::Undo);
    QAction* mainRedo = shell.frame().action(Command::Redo);
    QVERIFY(!mainUndo->isEnabled() && mainRedo->isEnabled());
    mainRedo->trigger();
    QCOMPARE(documentBytes(document), edited);
    QVERIFY(mainUndo->isEnabled() && !mainRedo->isEnabled());
    mainUndo->trigger();
    QCOMPARE(documentBytes(document), opened);
}

void GameEditTest::asksBeforeTakingMore_data()
{
    QTest::addColumn<bool>("grant");
    QTest::addColumn<bool>("accept");
    QTest::newRow("grant with prerequisites, Cancel") << true << false;
    QTest::newRow("grant with prerequisites, Grant all") << true << true;
    QTest::newRow("revoke with dependents, Cancel") << false << false;
    QTest::newRow("revoke with dependents, Remove all") << false << true;
}

// The question lists what the edit takes besides and offers "Grant all N" or "Remove all
// N"; Cancel leaves every byte, the other answer changes them all as one command.
void GameEditTest::asksBeforeTakingMore()
{
    QFETCH(bool, grant);
    QFETCH(bool, accept);
    if (!QFile::exists(kContest))
        QSKIP("the real mid-game save is not at hand");
    Shell shell;
    CGameWindow* window = startWithGameWindow(shell, kContest);
    QVERIFY(window != nullptr);
    MarrowDocument& document = *shell.activeDocument();
    const TechCase found = findTech(*window, grant ? Want::MissingPrerequisites : Want::KnownDependents);
    QVERIFY(found.tech >= 0 && !found.more.empty());
    const QByteArray opened = documentBytes(document);

    shell.prompter.answers = {accept ? QMessageBox::Ok : QMessageBox::Cancel};
    tick(*window, techCell(*window, found.slot, found.tech), grant);
    QCOMPARE(shell.prompter.prompts.size(), 1);
    const Prompt& asked = shell.prompter.prompts.first();
    QCOMPARE(asked.action, QStringLiteral("%1 all %2").arg(grant ? "Grant" : "Remove").arg(found.more.size() + 1));
    for (const std::int32_t more : found.more)
        QVERIFY2(asked.text.contains(QString::fromStdString(window->game().techName(more))), qPrintable(asked.text));

    if (!accept) {
        QCOMPARE(documentBytes(document), opened);
        QVERIFY(!document.doc().CanUndo());
        QVERIFY(knows(*window, found.slot, found.tech) != grant);
        return;
    }
    QVERIFY(knows(*window, found.slot, found.tech) == grant);
    for (const std::int32_t more : found.more)
        QVERIFY(knows(*window, found.slot, more) == grant);
    QVERIFY(marrow::later::checkGame(*document.doc().Later()).empty());
    // One command for all of them.
    QVERIFY(document.doc().Undo());
    QCOMPARE(documentBytes(document), opened);
}

// A unit edit the core refuses (an army's experience) says its reason on the status line
// and changes nothing; one it accepts (a unit's damage) is one command.
void GameEditTest::unitEditsStoreOrSayWhy()
{
    if (!QFile::exists(kContest))
        QSKIP("the real mid-game save is not at hand");
    Shell shell;
    CGameWindow* window = startWithGameWindow(shell, kContest);
    QVERIFY(window != nullptr);
    MarrowDocument& document = *shell.activeDocument();
    const marrow::later::UnitCopies units(*document.doc().Later());
    // Copied: the window reads the save again after each edit.
    const std::vector<marrow::GameUnit> listed = window->game().units;
    const auto edit = [&](std::size_t row, UnitTableModel::Field field, int value) {
        QAbstractItemModel* table = window->table(Tab::Units)->model();
        const QModelIndex cell = shownCell(*window, Tab::Units, int(row), int(field));
        QVERIFY(cell.flags() & Qt::ItemIsEditable);
        table->setData(cell, value, Qt::EditRole);
        QCoreApplication::processEvents();
    };
    const QByteArray opened = documentBytes(document);

    std::size_t army = 0;
    marrow::later::EditPlan refused;
    for (; army < listed.size(); ++army) {
        refused = units.setExperience(listed[army].id, listed[army].experienceLevel == 0 ? 1 : 0);
        if (refused.refused())
            break;
    }
    QVERIFY2(army < listed.size(), "the save has a unit whose experience is refused");
    edit(army, UnitTableModel::Field::Experience, listed[army].experienceLevel == 0 ? 1 : 0);
    QCOMPARE(window->statusText(), QString::fromStdString(refused.refusal));
    QCOMPARE(documentBytes(document), opened);
    QVERIFY(!document.doc().CanUndo());

    std::size_t unit = 0;
    while (unit < listed.size() && units.setDamage(listed[unit].id, 1).stores.empty())
        ++unit;
    QVERIFY(unit < listed.size());
    const std::int32_t id = listed[unit].id;
    edit(unit, UnitTableModel::Field::Damage, 1);
    QVERIFY(window->statusText().isEmpty());
    const auto damaged = std::ranges::find(window->game().units, id, &marrow::GameUnit::id);
    QCOMPARE(damaged->damage, 1);
    QVERIFY(document.doc().Undo());
    QVERIFY(!document.doc().CanUndo());
    QCOMPARE(documentBytes(document), opened);

    // The same damage again is no change, and says so.
    edit(unit, UnitTableModel::Field::Damage, listed[unit].damage);
    QVERIFY2(window->statusText().startsWith(QStringLiteral("No change: ")), qPrintable(window->statusText()));
    QCOMPARE(documentBytes(document), opened);
}

void GameEditTest::checkReportsAgreement()
{
    if (!QFile::exists(kContest))
        QSKIP("the real mid-game save is not at hand");
    Shell shell;
    CGameWindow* window = startWithGameWindow(shell, kContest);
    QVERIFY(window != nullptr);
    QVERIFY(window->checkAction()->isEnabled());
    window->checkAction()->trigger();
    QCOMPARE(shell.prompter.prompts.size(), 1);
    QCOMPARE(shell.prompter.prompts.first().text + u'\n', QString::fromStdString(marrow::later::report({})));
    QCOMPARE(shell.prompter.prompts.first().icon, QMessageBox::Information);
}

void GameEditTest::editorsOffWhereTheSaveCannotChange_data()
{
    QTest::addColumn<bool>("early");
    QTest::newRow("early save") << true;
    QTest::newRow("later save, read-only") << false;
}

// No tick, editor or toolbar edit is offered, and the status line says why.
void GameEditTest::editorsOffWhereTheSaveCannotChange()
{
    QFETCH(bool, early);
    Shell shell;
    CGameWindow* window = startWithGameWindow(shell, writeEarlyOrCutSave(shell, early));
    QVERIFY(window != nullptr);
    MarrowDocument& document = *shell.activeDocument();
    const QString why = QString::fromStdString(marrow::gameEditRefusal(document.doc()));
    QVERIFY(!why.isEmpty());
    QCOMPARE(window->editRefusal(), why);
    QCOMPARE(window->statusText(), why);
    QVERIFY(!window->grantEraAction()->isEnabled());
    QVERIFY(!window->revealAction()->isEnabled());
    QCOMPARE(window->revealAction()->toolTip(), why);
    QVERIFY(!window->undoAction()->isEnabled());
    for (const Tab tab : {Tab::Units, Tab::Technologies}) {
        const QAbstractItemModel* table = window->table(tab)->model();
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                QVERIFY(!(table->index(row, column).flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));
    }
    if (!early) {
        const QModelIndex type = window->table(Tab::Units)->model()->index(0, int(UnitTableModel::Field::Type));
        QCOMPARE(type.data(Qt::ToolTipRole).toString(), why);
    }
    // Check says why it cannot compare, as marrow-cli check does.
    QCOMPARE(window->checkAction()->isEnabled(), marrow::gameCheckRefusal(document.doc()).empty());
}

QTEST_MAIN(GameEditTest)
#include "GameEditTest.moc"
