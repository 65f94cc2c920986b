#include "CGameWindow.h"

#include "GameTableModels.h"
#include "MarrowDocument.h"
#include "document/GameView.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Long lists (buildings, prerequisites) are cut here; the cell's tooltip holds them whole.
constexpr int kWidestColumn = 420;
constexpr int kMarginAroundText = 8;
constexpr int kNarrowest = 720;

} // namespace

CGameWindow* CGameWindow::findFor(const MarrowDocument& document, const QWidget* parent)
{
    for (CGameWindow* window : parent->findChildren<CGameWindow*>(Qt::FindDirectChildrenOnly))
        if (window->document() == &document)
            return window;
    return nullptr;
}

CGameWindow* CGameWindow::showFor(MarrowDocument& document, QWidget* parent)
{
    if (CGameWindow* window = findFor(document, parent)) {
        window->showNormal();
        window->raise();
        window->activateWindow();
        return window;
    }
    auto* window = new CGameWindow(document, parent);
    window->show();
    return window;
}

CGameWindow::CGameWindow(MarrowDocument& document, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , document_(&document)
    , game_(std::make_shared<const marrow::GameContents>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("GameWindow"));

    auto* layout = new QVBoxLayout(this);
    stopped_ = new QLabel(this);
    stopped_->setObjectName(QStringLiteral("GameStopped"));
    stopped_->setWordWrap(true);
    stopped_->setFrameShape(QFrame::StyledPanel);
    stopped_->setMargin(6);
    stopped_->setVisible(false);
    layout->addWidget(stopped_);

    auto* filters = new QHBoxLayout;
    civilisations_ = new QComboBox(this);
    civilisations_->setObjectName(QStringLiteral("GameCivilisationFilter"));
    civilisations_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    civilisations_->setToolTip(QStringLiteral("Show only this civilisation's row, cities, units and the technologies it knows"));
    auto* civLabel = new QLabel(QStringLiteral("&Civilisation:"), this);
    civLabel->setBuddy(civilisations_);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("GameTextFilter"));
    text_->setClearButtonEnabled(true);
    text_->setPlaceholderText(QStringLiteral("Text in any column (Ctrl+F)"));
    text_->setToolTip(QStringLiteral("Show only the rows that hold this text in any column"));
    auto* textLabel = new QLabel(QStringLiteral("&Find:"), this);
    textLabel->setBuddy(text_);
    filters->addWidget(civLabel);
    filters->addWidget(civilisations_);
    filters->addSpacing(12);
    filters->addWidget(textLabel);
    filters->addWidget(text_, 1);
    layout->addLayout(filters);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("GameTabs"));
    layout->addWidget(tabs_, 1);
    pages_[index(Tab::Civilisations)] = makePage(Tab::Civilisations, new CivilisationTableModel(this), QStringLiteral("C&ivilisations"));
    pages_[index(Tab::Cities)] = makePage(Tab::Cities, new CityTableModel(this), QStringLiteral("Ci&ties"));
    pages_[index(Tab::Units)] = makePage(Tab::Units, new UnitTableModel(this), QStringLiteral("&Units"));
    pages_[index(Tab::Technologies)] = makePage(Tab::Technologies, new TechTableModel(this), QStringLiteral("T&echnologies"));

    auto* find = new QAction(QStringLiteral("Find"), this);
    find->setShortcuts(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this]() {
        text_->setFocus(Qt::ShortcutFocusReason);
        text_->selectAll();
    });
    addAction(find);

    connect(civilisations_, &QComboBox::currentIndexChanged, this, &CGameWindow::applyCivilisationFilter);
    connect(text_, &QLineEdit::textChanged, this, &CGameWindow::applyTextFilter);

    readContents();
    // Wide enough for the widest table, where the screen allows.
    int widest = 0;
    for (const Page& page : pages_)
        widest = std::max(widest, page.table->horizontalHeader()->length());
    const QRect screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    const int frame = 2 * (layout->contentsMargins().left() + table(Tab::Civilisations)->frameWidth() + tabs_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth))
                      + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    resize(std::clamp(widest + frame, kNarrowest, std::max(kNarrowest, screen.width() * 9 / 10)),
           std::clamp(screen.height() * 3 / 4, 400, 720));
    tableRoom_ = width() - frame;
    for (Page& page : pages_)
        widenCutColumn(page);

    updateTitle();
    connect(&document, &MarrowDocument::pathChanged, this, &CGameWindow::updateTitle);
    // Any change may move a number shown here (gold, the human's slot); the save is read
    // again, as the page and the command line read it.
    connect(&document, &MarrowDocument::changed, this, &CGameWindow::readContents);
    connect(&document, &MarrowDocument::raceNamesChanged, this, &CGameWindow::readContents);
    connect(&document, &QObject::destroyed, this, &QWidget::close);
}

CGameWindow::Page CGameWindow::makePage(Tab tab, GameTableModel* model, const QString& title)
{
    Page page;
    page.model = model;
    page.proxy = new GameFilterProxy(*model, this);
    page.table = new QTableView(this);
    page.table->setObjectName(QStringLiteral("GameTable%1").arg(static_cast<int>(tab)));
    page.table->setModel(page.proxy);
    page.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    page.table->setSelectionMode(QAbstractItemView::SingleSelection);
    page.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page.table->setAlternatingRowColors(true);
    page.table->setWordWrap(false);
    // Tab leaves the table for the next control; the arrows move between cells.
    page.table->setTabKeyNavigation(false);
    page.table->verticalHeader()->hide();
    page.table->verticalHeader()->setDefaultSectionSize(page.table->fontMetrics().height() + 8);
    page.table->horizontalHeader()->setHighlightSections(false);
    // Opened in the save's order; sorted once a heading is clicked.
    page.table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    page.table->setSortingEnabled(true);
    // Only cities and units stand on a square; the other tables need not be watched.
    if (tab == Tab::Cities || tab == Tab::Units) {
        connect(page.table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, table = page.table]() {
            const QModelIndexList rows = table->selectionModel()->selectedRows();
            if (!rows.isEmpty())
                rowSelected(rows.first());
        });
    }
    page.absence = new QLabel(this);
    page.absence->setObjectName(QStringLiteral("GameAbsence%1").arg(static_cast<int>(tab)));
    page.absence->setWordWrap(true);
    page.absence->setAlignment(Qt::AlignCenter);
    page.absence->setMargin(24);
    page.stack = new QStackedWidget(this);
    page.stack->addWidget(page.table);
    page.stack->addWidget(page.absence);
    tabs_->addTab(page.stack, title);
    return page;
}

void CGameWindow::readContents()
{
    if (document_.isNull())
        return;
    game_ = std::make_shared<const marrow::GameContents>(marrow::readGame(document_->doc(), document_->form()));
    const marrow::GameContents& game = *game_;
    stopped_->setText(QString::fromStdString(game.stopped));
    stopped_->setVisible(!game.stopped.empty());
    const std::array<const std::string*, kTabCount> missing{nullptr, nullptr, &game.unitsMissing, &game.techsMissing};
    for (std::size_t t = 0; t < kTabCount; ++t) {
        Page& page = pages_[t];
        page.model->setGame(game_);
        const bool absent = missing[t] != nullptr && !missing[t]->empty();
        page.absence->setText(absent ? QString::fromStdString(*missing[t]) : QString());
        page.stack->setCurrentWidget(absent ? static_cast<QWidget*>(page.absence) : page.table);
    }
    fillCivilisationFilter();
    for (Page& page : pages_)
        fitColumns(page);
}

void CGameWindow::fitColumns(Page& page)
{
    // Measured here rather than by the view's resize to contents, which asks the delegate
    // for every cell and makes the window of a large save slow to open: each distinct text
    // is measured once.
    QHeaderView* header = page.table->horizontalHeader();
    const QFontMetrics cells(page.table->font());
    const QFontMetrics headings(header->font());
    const int padding = 2 * (page.table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, page.table) + 1) + kMarginAroundText;
    const int sortMark = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const int rows = page.proxy->rowCount();
    page.cutColumn = -1;
    for (int column = 0; column < page.proxy->columnCount(); ++column) {
        QSet<QString> texts;
        for (int row = 0; row < rows; ++row)
            texts.insert(page.proxy->index(row, column).data().toString());
        int widest = 0;
        for (const QString& text : std::as_const(texts))
            widest = std::max(widest, cells.horizontalAdvance(text));
        // The heading is never cut, the sort mark beside it included.
        const int heading = headings.horizontalAdvance(page.proxy->headerData(column, Qt::Horizontal).toString()) + sortMark + kMarginAroundText;
        header->resizeSection(column, std::max(heading, std::min(widest + padding, kWidestColumn)));
        if (widest + padding > std::max(heading, kWidestColumn) && page.cutColumn < 0)
            page.cutColumn = column;
    }
    widenCutColumn(page);
}

void CGameWindow::widenCutColumn(Page& page)
{
    QHeaderView* header = page.table->horizontalHeader();
    const int room = tableRoom_ - header->length();
    if (page.cutColumn >= 0 && room > 0)
        header->resizeSection(page.cutColumn, header->sectionSize(page.cutColumn) + room);
}

void CGameWindow::fillCivilisationFilter()
{
    const QVariant chosen = civilisations_->currentData();
    {
        const QSignalBlocker blocker(civilisations_);
        civilisations_->clear();
        civilisations_->addItem(QStringLiteral("All civilisations"));
        for (const marrow::GameCivilisation& civ : game_->civilisations)
            civilisations_->addItem(QString::fromStdString(civ.name), civ.slot);
        const int again = chosen.isValid() ? civilisations_->findData(chosen) : 0;
        civilisations_->setCurrentIndex(std::max(again, 0));
    }
    applyCivilisationFilter();
}

void CGameWindow::applyCivilisationFilter()
{
    const QVariant slot = civilisations_->currentData();
    const auto chosen = slot.isValid() ? std::optional<std::int32_t>(slot.toInt()) : std::nullopt;
    for (Page& page : pages_) {
        const int columns = page.proxy->columnCount();
        page.proxy->setCivilisation(chosen);
        // Columns shown again come back at the default width.
        if (page.proxy->columnCount() != columns)
            fitColumns(page);
    }
}

void CGameWindow::applyTextFilter(const QString& text)
{
    for (Page& page : pages_)
        page.proxy->setFilterFixedString(text);
}

void CGameWindow::rowSelected(const QModelIndex& current)
{
    if (followingMap_ || document_.isNull())
        return;
    const QVariant square = current.data(GameTableModel::SquareRole);
    if (square.isValid())
        emit squareChosen(*document_, square.toPoint().x(), square.toPoint().y());
}

bool CGameWindow::selectAt(int x, int y)
{
    const QPoint square(x, y);
    // A city before the units in it; then the first unit, in the save's order.
    for (const Tab tab : {Tab::Cities, Tab::Units}) {
        const Page& page = pages_[index(tab)];
        if (page.stack->currentWidget() != page.table)
            continue;
        for (int row = 0; row < page.model->rowCount(); ++row) {
            const QModelIndex source = page.model->index(row, 0);
            const QVariant standsOn = source.data(GameTableModel::SquareRole);
            if (!standsOn.isValid() || standsOn.toPoint() != square)
                continue;
            QModelIndex shown = page.proxy->mapFromSource(source);
            if (!shown.isValid()) {
                // What the map points at is shown even where the filters hid it.
                civilisations_->setCurrentIndex(0);
                text_->clear();
                shown = page.proxy->mapFromSource(source);
            }
            const QScopedValueRollback following(followingMap_, true);
            tabs_->setCurrentWidget(page.stack);
            page.table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            page.table->scrollTo(shown);
            return true;
        }
    }
    return false;
}

QString CGameWindow::absenceText(Tab tab) const
{
    return pages_.at(index(tab)).absence->text();
}

QString CGameWindow::stoppedText() const
{
    return stopped_->text();
}

void CGameWindow::updateTitle()
{
    if (!document_.isNull())
        setWindowTitle(QStringLiteral("Game - %1").arg(document_->title()));
}
