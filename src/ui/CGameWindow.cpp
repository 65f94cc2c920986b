/*
 * Shows a save's civilisations, cities, units and technologies in four filtered, sortable tables
 * and turns ticks, editor choices and menu entries into edits of the document. readContents is the
 * centre: it reads the save into one constant snapshot, game_, which it shares with the table
 * models, and from which the filter, the menus, the unit editors and the buildings list are
 * filled. A change travels from a delegate to its model, from there as a queued request to
 * setKnown or setUnit, and then as a plan to execute, which hands it to the document. The window
 * does not patch its tables after an edit; the document's changed signal makes it read the save
 * again. The document can go away while the window is open, so document_ is tested before it is
 * used.
 */
#include "CGameWindow.h"

#include "GameTableModels.h"
#include "MarrowDocument.h"
#include "Prompter.h"
#include "document/GameColumns.h"
#include "document/GameEdits.h"
#include "document/GameView.h"
#include "later/copies/GameCopies.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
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
// Added once to a text's width by fitColumns, for cells and headings alike, so that a text does
// not touch the edge of its column.
constexpr int kMarginAroundText = 8;
// The least width of the window, which also wins over the limit taken from the screen.
constexpr int kNarrowest = 720;
// Damage is kept below the level's hit points by the core; the box only keeps it a number.
constexpr int kMostDamage = 255;

// A civilisation's technology cell: the tick alone, centred, toggled by a click on it or
// by Space. The ✓ stays the cell's text, for Find and for the eye where no tick is offered.
class KnownDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Cells that offer no tick are drawn by the base class, text included. The others are drawn in
    // two steps: first the empty cell, then the indicator over it in the middle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The style would place the indicator at the leading edge with the text beside it. With
        // both taken out of this copy, the style draws only what lies behind them, such as the
        // selection, and the tick can go where tickRect puts it.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        const QStyle* style = cell.widget != nullptr ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        QStyleOptionViewItem tick = cell;
        tick.rect = tickRect(option);
        // Only the enabled state is carried over from the cell; on or off comes from the model's
        // check state and not from the cell's text.
        tick.state = (option.state & QStyle::State_Enabled)
            | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, cell.widget);
    }

    // Returning true tells the view that the event is used up. With false the view goes on as it
    // would for an ordinary cell, so a click beside the tick still only selects the row.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The area that answers a click is the one paint drew in, because both ask tickRect.
            if (mouse->button() != Qt::LeftButton || !tickRect(option).contains(mouse->position().toPoint()))
                return false;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
        } else {
            // A double-click on the tick is two clicks, not an edit.
            return event->type() == QEvent::MouseButtonDblClick && tickRect(option).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
        // The new state is the opposite of what the model holds now. The delegate keeps no state
        // of its own, so a request that is refused leaves nothing here to undo.
        const bool known = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, known ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    // Shared by paint and editorEvent so that the tick seen and the tick clicked cannot drift
    // apart. The size is the style's own: a 16 by 16 indicator in a cell of 100 by 24 starts 42
    // pixels from the cell's left edge and 4 from its top.
    static QRect tickRect(const QStyleOptionViewItem& option)
    {
        const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
        const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget));
        return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
    }
};

// A unit's type, owner and experience as lists of what the save names, its damage as a
// number; the value chosen is handed to the model, which asks the window to plan it.
class UnitFieldDelegate final : public QStyledItemDelegate {
public:
    // The window is kept by reference and asked for its game each time an editor opens, so the
    // lists offered come from the latest reading of the save.
    UnitFieldDelegate(const CGameWindow& window, QObject* parent)
        : QStyledItemDelegate(parent), window_(window) {}

    // Each entry of a list carries the number the edit needs as its data: the slot for an owner,
    // the position in the list of names for a type or an experience level. An owner listed second
    // but sitting in slot 5 therefore hands over 5 and not 1.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        using Field = UnitTableModel::Field;
        // The column number is used as the field itself, so the order of UnitTableModel::Field has
        // to match the order of the table's columns.
        const auto field = static_cast<Field>(index.column());
        if (field == Field::Damage) {
            auto* box = new QSpinBox(parent);
            box->setRange(0, kMostDamage);
            box->setFrame(false);
            return box;
        }
        const marrow::GameContents& game = window_.game();
        auto* combo = new QComboBox(parent);
        combo->setFrame(false);
        if (field == Field::Owner) {
            for (const marrow::GameCivilisation& civ : game.civilisations)
                combo->addItem(QString::fromStdString(civ.name), civ.slot);
        } else {
            const std::vector<std::string>& names = field == Field::Type ? game.unitTypes : game.experienceLevels;
            for (std::size_t i = 0; i < names.size(); ++i)
                combo->addItem(QString::fromStdString(names[i]), static_cast<int>(i));
        }
        // A choice is made when it is picked, as a tick is.
        connect(combo, &QComboBox::activated, this, [this, combo]() {
            // createEditor is const but the two signals are not, hence the cast. The order
            // matters: commitData makes the view call setModelData while the list still exists,
            // and closeEditor then gives it up.
            auto* self = const_cast<UnitFieldDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }

    // Setting the current entry from code does not emit activated, so filling the editor does not
    // commit anything.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QVariant value = index.data(Qt::EditRole);
        if (auto* box = qobject_cast<QSpinBox*>(editor)) {
            box->setValue(value.toInt());
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A value that no entry carries gives -1, which leaves the list without a choice.
            // currentData is then invalid, and setModelData writes nothing unless an entry is
            // picked.
            combo->setCurrentIndex(combo->findData(value));
        }
    }

    // Writes only a value that differs from the one the model holds, so opening an editor and
    // leaving it untouched asks for no edit.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QSpinBox*>(editor)) {
            // Text typed but not yet taken over by the box is turned into its value first;
            // otherwise value() could still be the old number.
            box->interpretText();
            if (box->value() != index.data(Qt::EditRole).toInt())
                model->setData(index, box->value(), Qt::EditRole);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QVariant chosen = combo->currentData();
            if (chosen.isValid() && chosen != index.data(Qt::EditRole))
                model->setData(index, chosen, Qt::EditRole);
        }
    }

private:
    const CGameWindow& window_;
};

// The core's strings are read as UTF-8.
QString fromCore(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// A city's buildings as a checklist, wonders marked: each tick is one edit through the
// window, and the list follows the document (a capital's building moves, a wonder leaves
// another city).
class BuildingsDialog final : public QDialog {
public:
    // The dialog is a child of the window and deletes itself once closed. The list is filled
    // before itemChanged is connected, so the first ticks are not taken for edits.
    BuildingsDialog(CGameWindow& window, std::int32_t city)
        : QDialog(&window), window_(window), city_(city)
    {
        setObjectName(QStringLiteral("GameBuildings"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        heading_ = new QLabel(this);
        layout->addWidget(heading_);
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("GameBuildingList"));
        layout->addWidget(list_, 1);
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("GameBuildingStatus"));
        status_->setWordWrap(true);
        layout->addWidget(status_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
        layout->addWidget(buttons);
        refresh();
        // The building and its state are read out before setBuilding is called: the edit can bring
        // the window to call refresh, which may clear the list and delete this item.
        connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            const std::int32_t building = item->data(Qt::UserRole).toInt();
            const bool present = item->checkState() == Qt::Checked;
            window_.setBuilding(city_, building, present);
            // Refused or unchanged: the tick goes back to what the save holds.
            refresh();
            // The window's status line holds the outcome of the edit: why it was refused, why
            // nothing changed, or nothing after an edit that was handed on. It is repeated here
            // because the dialog may cover the window.
            status_->setText(window_.statusText());
        });
        resize(360, 480);
    }

    [[nodiscard]] std::int32_t city() const noexcept { return city_; }
    [[nodiscard]] QListWidget* list() const noexcept { return list_; }

    // Brings heading and ticks in line with the window's current game. The city is looked up by
    // its id each time, since the list of cities is replaced with every reading; if the city is no
    // longer there, the dialog closes.
    void refresh()
    {
        const marrow::GameContents& game = window_.game();
        const auto city = std::ranges::find(game.cities, std::optional<std::int32_t>(city_), &marrow::GameCity::id);
        if (city == game.cities.end()) {
            close();
            return;
        }
        const QString name = city->name ? fromCore(*city->name) : QStringLiteral("City %1").arg(city_);
        setWindowTitle(QStringLiteral("Buildings of %1").arg(name));
        heading_->setText(QStringLiteral("The buildings of %1 (id %2). %3 marks a wonder.").arg(name).arg(city_).arg(QString::fromUtf8(marrow::kWonderMark)));
        // setCheckState emits itemChanged just as a click does. Without the blocker each tick set
        // below would be sent back as an edit, and that edit would call refresh again.
        const QSignalBlocker blocker(list_);
        // The rows are made anew only when their number differs from the number of buildings.
        // Otherwise just the ticks are set, which keeps the scroll position and the current row
        // while the user works down the list.
        if (list_->count() != static_cast<int>(game.buildings.size())) {
            list_->clear();
            for (std::size_t b = 0; b < game.buildings.size(); ++b) {
                const auto index = static_cast<std::int32_t>(b);
                const QString mark = game.isWonder(index) ? QString::fromUtf8(marrow::kWonderMark) + u' ' : QString();
                auto* item = new QListWidgetItem(mark + fromCore(game.buildings[b].name), list_);
                // The building's index is kept as data because the edit needs it and the row's
                // text is only for reading.
                item->setData(Qt::UserRole, index);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            }
        }
        for (int row = 0; row < list_->count(); ++row) {
            QListWidgetItem* item = list_->item(row);
            // binary_search needs the city's buildings in ascending order; in an unsorted list it
            // could miss a building that is there.
            const bool present = std::ranges::binary_search(city->buildings, item->data(Qt::UserRole).toInt());
            item->setCheckState(present ? Qt::Checked : Qt::Unchecked);
        }
    }

private:
    CGameWindow& window_;
    // The city's id and not its row in the table, so sorting or filtering the table does not
    // affect the dialog.
    std::int32_t city_;
    QLabel* heading_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
};

// Windows are told apart by the address of their document. Only direct children of the parent are
// searched, so the parent must be the one that was given to showFor.
CGameWindow* CGameWindow::findFor(const MarrowDocument& document, const QWidget* parent)
{
    for (CGameWindow* window : parent->findChildren<CGameWindow*>(Qt::FindDirectChildrenOnly))
        if (window->document() == &document)
            return window;
    return nullptr;
}

// Keeps to one window for a document under the same parent: a second call brings the first window
// forward, restored if it was minimised. The parent must not be null, because findFor searches its
// children. A new window is not handed to the caller to delete; it goes when it is closed or with
// its parent.
CGameWindow* CGameWindow::showFor(MarrowDocument& document, Prompter& prompter, QWidget* parent)
{
    if (CGameWindow* window = findFor(document, parent)) {
        window->showNormal();
        window->raise();
        window->activateWindow();
        return window;
    }
    auto* window = new CGameWindow(document, prompter, parent);
    window->show();
    return window;
}

// The order of the steps counts. The tool bar, the labels, the filters and the pages must exist
// before readContents, which writes to them, and makeEditors needs the pages. game_ starts as an
// empty game and not as null, so that game() can be used from the start.
CGameWindow::CGameWindow(MarrowDocument& document, Prompter& prompter, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , document_(&document)
    , prompter_(prompter)
    , game_(std::make_shared<const marrow::GameContents>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("GameWindow"));

    auto* layout = new QVBoxLayout(this);
    makeToolBar(*layout);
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
    // makePage adds the tab as it goes, so the order of these four calls is the order in which the
    // tabs are seen, while the index decides where a page is found later.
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

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("GameStatus"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    makeEditors();

    // Connected before the first reading, since selectAt relies on these signals too: it clears
    // the filters by changing the controls and not by calling the two methods.
    connect(civilisations_, &QComboBox::currentIndexChanged, this, &CGameWindow::applyCivilisationFilter);
    connect(text_, &QLineEdit::textChanged, this, &CGameWindow::applyTextFilter);

    // The save is read before the window gets its size, because the width is worked out from
    // columns that have already been fitted to their texts.
    readContents();
    // Wide enough for the widest table, where the screen allows.
    int widest = 0;
    for (const Page& page : pages_)
        widest = std::max(widest, page.table->horizontalHeader()->length());
    const QRect screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // All the width that is not columns: the layout's margin, the table's frame and the tab
    // widget's frame on both sides, the vertical scroll bar and 8 pixels to spare. With a margin
    // of 9, frames of 1 and 2 and a scroll bar of 16 that is 2 * 12 + 16 + 8 = 48.
    const int frame = 2 * (layout->contentsMargins().left() + table(Tab::Civilisations)->frameWidth() + tabs_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth))
                      + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    // At most nine tenths of the screen's width: 1152 on a screen 1280 wide. On one 700 wide that
    // would be 630, below kNarrowest, so the upper limit is raised to 720; std::clamp needs a
    // lower limit that is not above the upper one.
    resize(std::clamp(widest + frame, kNarrowest, std::max(kNarrowest, screen.width() * 9 / 10)),
           std::clamp(screen.height() * 3 / 4, 400, 720));
    // The width that columns can fill without scrolling. It is known only now, after the first
    // reading has fitted the columns, so the cut columns are widened here in a pass of their own.
    tableRoom_ = width() - frame;
    for (Page& page : pages_)
        widenCutColumn(page);

    updateTitle();
    connect(&document, &MarrowDocument::pathChanged, this, &CGameWindow::updateTitle);
    // Any change may move a number shown here (gold, the human's slot); the save is read
    // again, as the page and the command line read it.
    connect(&document, &MarrowDocument::changed, this, &CGameWindow::readContents);
    connect(&document, &MarrowDocument::raceNamesChanged, this, &CGameWindow::readContents);
    // When destroyed is emitted, document_ already reads as null. Whatever still runs in this
    // window until it is gone therefore finds no document and stops at its test.
    connect(&document, &QObject::destroyed, this, &QWidget::close);
}

// Builds one tab as a stack of two widgets, the table and a label that takes its place when the
// save does not yield that list; readContents chooses between them. The table shows the proxy, so
// its rows and columns are the proxy's and have to be mapped to reach the model's.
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
    // makeEditors opens this up again for the units alone. The technology ticks work without an
    // edit trigger, because KnownDelegate handles them in editorEvent.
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
    // Turning sorting on sorts at once by the column the indicator stands on. The indicator must
    // therefore have been set to -1, no column, before this call.
    page.table->setSortingEnabled(true);
    // Only cities and units stand on a square; the other tables need not be watched.
    if (tab == Tab::Cities || tab == Tab::Units) {
        // setModel gives the table a new selection model, so this connection has to come after it.
        // A selection that becomes empty, as when the filters hide its row, is passed over.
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

// Replaces the whole snapshot and brings everything that shows it up to date. The models get the
// new game first, then the filter is filled and applied, and only then are the columns measured,
// because fitColumns looks at what the proxies let through. The columns are fitted anew each time,
// so widths set by hand do not outlast a change to the document.
void CGameWindow::readContents()
{
    if (document_.isNull())
        return;
    // A new object is made instead of changing the old one. The models share the pointer, so each
    // still has a whole, valid game until its own setGame call.
    game_ = std::make_shared<const marrow::GameContents>(marrow::readGame(document_->doc(), document_->form()));
    const marrow::GameContents& game = *game_;
    stopped_->setText(QString::fromStdString(game.stopped));
    stopped_->setVisible(!game.stopped.empty());
    // In the order of the tabs. Civilisations and cities have no reason of their own for being
    // absent, so their entries are null and their tables stay in view even when empty.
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
    updateEditing();
    if (!buildings_.isNull())
        buildings_->refresh();
}

// Sets each column to its widest text, within kWidestColumn, but never narrower than its heading.
// Only the rows and columns the proxy lets through are measured. The first column whose text was
// cut is remembered for widenCutColumn.
void CGameWindow::fitColumns(Page& page)
{
    // Measured here rather than by the view's resize to contents, which asks the delegate
    // for every cell and makes the window of a large save slow to open: each distinct text
    // is measured once.
    QHeaderView* header = page.table->horizontalHeader();
    const QFontMetrics cells(page.table->font());
    const QFontMetrics headings(header->font());
    // Room on both sides of the text, plus the fixed margin. With a focus margin of 2 this is 2 *
    // (2 + 1) + 8 = 14, so a text 100 pixels wide asks for a column of 114.
    const int padding = 2 * (page.table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, page.table) + 1) + kMarginAroundText;
    // Reserved in each column, sorted or not, so that a click on a heading does not cut its text
    // when the mark appears.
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
        // With a heading of 60 and a widest text of 500, padding 14, the column wants 514 and gets
        // 420. A heading of 450 would make it 450, since the limit applies to the cells and not to
        // the heading.
        header->resizeSection(column, std::max(heading, std::min(widest + padding, kWidestColumn)));
        // The text is cut if it needs more than both the heading and the limit allow, as 514 does
        // against 60 and 420. Later cut columns do not replace the first.
        if (widest + padding > std::max(heading, kWidestColumn) && page.cutColumn < 0)
            page.cutColumn = column;
    }
    widenCutColumn(page);
}

// Gives all the width left over to the one cut column. With room for 1000 and columns that add up
// to 850, a column of 420 grows to 570. The columns then fill the room exactly, so calling this
// again changes nothing until they are fitted anew.
void CGameWindow::widenCutColumn(Page& page)
{
    QHeaderView* header = page.table->horizontalHeader();
    const int room = tableRoom_ - header->length();
    if (page.cutColumn >= 0 && room > 0)
        header->resizeSection(page.cutColumn, header->sectionSize(page.cutColumn) + room);
}

// Fills the list again without losing the choice. The choice is remembered by slot and not by
// position, because the list may have changed; a slot that is no longer there falls back to the
// first entry.
void CGameWindow::fillCivilisationFilter()
{
    const QVariant chosen = civilisations_->currentData();
    {
        const QSignalBlocker blocker(civilisations_);
        civilisations_->clear();
        // This entry carries no data, and applyCivilisationFilter takes the missing slot to mean
        // that nothing is filtered.
        civilisations_->addItem(QStringLiteral("All civilisations"));
        for (const marrow::GameCivilisation& civ : game_->civilisations)
            civilisations_->addItem(QString::fromStdString(civ.name), civ.slot);
        // findData gives -1 for a slot that has gone, and the max below turns that into 0, the
        // entry for all civilisations.
        const int again = chosen.isValid() ? civilisations_->findData(chosen) : 0;
        civilisations_->setCurrentIndex(std::max(again, 0));
    }
    // The blocker kept the combo box quiet, so the filter is applied here, once, and also when the
    // choice is the same as before, since the models now hold a new game.
    applyCivilisationFilter();
}

// Passes the chosen slot to the proxy of every page, or no slot for all civilisations. A proxy may
// show a different number of columns afterwards, and only then are that page's columns fitted
// again.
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

// The text is searched for as it stands and not as a pattern, so a dot finds a dot.
void CGameWindow::applyTextFilter(const QString& text)
{
    for (Page& page : pages_)
        page.proxy->setFilterFixedString(text);
}

// Tells the map which square the selected row stands on; a row without a square sends nothing.
// While selectAt moves the selection itself, followingMap_ keeps this silent, so that a choice
// made on the map is not sent back to it.
void CGameWindow::rowSelected(const QModelIndex& current)
{
    if (followingMap_ || document_.isNull())
        return;
    const QVariant square = current.data(GameTableModel::SquareRole);
    if (square.isValid())
        emit squareChosen(*document_, square.toPoint().x(), square.toPoint().y());
}

// Selects the row for a square chosen on the map and says whether there was one. It walks the
// models and not the proxies, so sorting does not change which row comes first and rows hidden by
// the filters are found too. If a city and two units share square (12, 7), the city is selected
// and the Units tab is not looked at.
bool CGameWindow::selectAt(int x, int y)
{
    const QPoint square(x, y);
    // A city before the units in it; then the first unit, in the save's order.
    for (const Tab tab : {Tab::Cities, Tab::Units}) {
        const Page& page = pages_[index(tab)];
        // A page that shows its absence label has no table in view to select in, so the search
        // goes on with the next one.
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
                // Both filters have already been applied through the signals of their controls by
                // this point, so the row now has a place in the proxy and must be mapped again.
                shown = page.proxy->mapFromSource(source);
            }
            // Set only around the change of selection, and put back by the scope's end on the way
            // out through the return below.
            const QScopedValueRollback following(followingMap_, true);
            tabs_->setCurrentWidget(page.stack);
            page.table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            page.table->scrollTo(shown);
            return true;
        }
    }
    return false;
}

// Empty while the tab shows its table, because readContents clears the label then.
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

// --- Editing -------------------------------------------------------------------------------

void CGameWindow::makeToolBar(QVBoxLayout& layout)
{
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("GameToolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // As the layout's menu bar, the tool bar sits above the other widgets and outside the layout's
    // margins.
    layout.setMenuBar(tools);

    undo_ = tools->addAction(QStringLiteral("Undo"));
    undo_->setObjectName(QStringLiteral("GameUndo"));
    undo_->setShortcuts(QKeySequence::Undo);
    redo_ = tools->addAction(QStringLiteral("Redo"));
    redo_->setObjectName(QStringLiteral("GameRedo"));
    // The platform's own redo keys are kept, and Ctrl+Y is added where they lack it.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo_->setShortcuts(redoKeys);
    // The keys act while this window has the focus; the form has its own.
    for (QAction* step : {undo_, redo_})
        step->setShortcutContext(Qt::WindowShortcut);
    // Nothing is refreshed here: tables and buttons follow through the connection to the
    // document's changed signal.
    connect(undo_, &QAction::triggered, this, [this]() {
        if (!document_.isNull())
            (void)document_->form().undo();
    });
    connect(redo_, &QAction::triggered, this, [this]() {
        if (!document_.isNull())
            (void)document_->form().redo();
    });
    tools->addSeparator();

    // The era and the civilisation are chosen from the button's menus.
    grantEraMenu_ = new QMenu(this);
    grantEraMenu_->setToolTipsVisible(true);
    grantEra_ = tools->addAction(QString::fromUtf8("Grant Era…"));
    grantEra_->setObjectName(QStringLiteral("GameGrantEra"));
    grantEra_->setMenu(grantEraMenu_);
    revealMenu_ = new QMenu(this);
    revealMenu_->setToolTipsVisible(true);
    reveal_ = tools->addAction(QString::fromUtf8("Reveal Map to…"));
    reveal_->setObjectName(QStringLiteral("GameRevealMap"));
    reveal_->setMenu(revealMenu_);
    // The two actions have nothing connected to their own trigger, so a click on the button has to
    // open the menu at once.
    for (QAction* withMenu : {grantEra_, reveal_})
        if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(withMenu)))
            button->setPopupMode(QToolButton::InstantPopup);
    tools->addSeparator();

    check_ = tools->addAction(QStringLiteral("Check"));
    check_->setObjectName(QStringLiteral("GameCheck"));
    check_->setToolTip(QStringLiteral("Whether every copy the save keeps of its technologies, buildings, units and the map seen agrees"));
    connect(check_, &QAction::triggered, this, &CGameWindow::checkCopies);
}

// Connects the tables to the edits. It relies on the pages being made already and on the model
// type each was given in the constructor, which the casts below take for granted.
void CGameWindow::makeEditors()
{
    Page& techs = pages_[index(Tab::Technologies)];
    techs.table->setItemDelegate(new KnownDelegate(techs.table));
    auto* techModel = static_cast<TechTableModel*>(techs.model);
    // Planned after the click is over: the plan may ask, and the tables are read again.
    connect(techModel, &TechTableModel::knownChangeRequested, this, [this](std::int32_t slot, std::int32_t tech, bool known) {
        // The values are copied into the call, so it does not matter what has become of the row by
        // then. With this as its context, a call still waiting when the window is deleted is
        // dropped.
        QMetaObject::invokeMethod(this, [this, slot, tech, known]() { setKnown(slot, tech, known); }, Qt::QueuedConnection);
    });

    Page& units = pages_[index(Tab::Units)];
    units.table->setItemDelegate(new UnitFieldDelegate(*this, units.table));
    // A click on the selected row's field opens its editor too: the first click may have
    // brought the map forward, which a double-click does not survive.
    units.table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    auto* unitModel = static_cast<UnitTableModel*>(units.model);
    connect(unitModel, &UnitTableModel::unitChangeRequested, this,
            [this](std::int32_t unit, UnitTableModel::Field field, std::int32_t value) {
                QMetaObject::invokeMethod(this, [this, unit, field, value]() { setUnit(unit, field, value); }, Qt::QueuedConnection);
            });

    Page& cities = pages_[index(Tab::Cities)];
    // Column 0 carries the city's id under SortRole, whichever column was clicked. A point below
    // the last row has row -1, which yields an invalid index and so an invalid id; both handlers
    // below pass over that.
    const auto cityOf = [proxy = cities.proxy](const QModelIndex& shown) {
        return proxy->index(shown.row(), 0).data(GameTableModel::SortRole);
    };
    connect(cities.table, &QAbstractItemView::doubleClicked, this, [this, cityOf](const QModelIndex& shown) {
        if (const QVariant id = cityOf(shown); id.isValid() && editRefusal().isEmpty())
            editBuildings(id.toInt());
    });
    cities.table->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in the viewport's coordinates, which is why the viewport maps it to the
    // screen. The id is taken before the menu opens, so it still names the same city if the table
    // changes meanwhile. Where editing is refused the entry stays visible but disabled, with the
    // reason as its tooltip.
    connect(cities.table, &QWidget::customContextMenuRequested, this, [this, cityOf, table = cities.table](const QPoint& at) {
        const QVariant id = cityOf(table->indexAt(at));
        if (!id.isValid())
            return;
        QMenu menu(this);
        menu.setToolTipsVisible(true);
        QAction* edit = menu.addAction(QString::fromUtf8("Buildings…"));
        edit->setEnabled(editRefusal().isEmpty());
        edit->setToolTip(editRefusal());
        if (menu.exec(table->viewport()->mapToGlobal(at)) == edit)
            editBuildings(id.toInt());
    });
}

// An empty text means that editing is allowed. It is empty for a vanished document as well, so the
// methods that edit test document_ for themselves.
QString CGameWindow::editRefusal() const
{
    return document_.isNull() ? QString() : fromCore(marrow::gameEditRefusal(document_->doc()));
}

QString CGameWindow::statusText() const
{
    return status_->text();
}

void CGameWindow::say(const QString& text)
{
    status_->setText(text);
}

// Searches by slot, as a slot need not be the position in the list. An unknown slot 7 reads "slot
// 7".
QString CGameWindow::civilisationText(std::int32_t slot) const
{
    for (const marrow::GameCivilisation& civ : game_->civilisations)
        if (civ.slot == slot)
            return fromCore(civ.name);
    return QStringLiteral("slot %1").arg(slot);
}

// Sets what can be edited after each reading: the refusal for the models, the undo and redo
// buttons, the menus and the check. It uses game_, so readContents calls it after the new snapshot
// is in place.
void CGameWindow::updateEditing()
{
    if (document_.isNull())
        return;
    const marrow::CMarrowDoc& doc = document_->doc();
    const QString refusal = editRefusal();
    for (Page& page : pages_)
        page.model->setEditRefusal(refusal);
    if (const marrow::later::LaterSave* save = doc.Later(); save != nullptr) {
        QHash<std::int32_t, QString> refusals;
        // One text for each slot, empty where that civilisation can be edited, so a single
        // civilisation can be closed to edits while the others stay open.
        for (const marrow::GameCivilisation& civ : game_->civilisations)
            refusals.insert(civ.slot, fromCore(marrow::later::civilisationRefusal(*save, civ.slot)));
        static_cast<TechTableModel*>(pages_[index(Tab::Technologies)].model)->setSlotRefusals(std::move(refusals));
    }

    const marrow::FormModel& form = document_->form();
    undo_->setEnabled(doc.CanUndo() && !doc.IsReadOnly());
    redo_->setEnabled(doc.CanRedo() && !doc.IsReadOnly());
    // The buttons name what they would take back or make again, as the page's do.
    undo_->setText(undo_->isEnabled() ? fromCore(form.undoTitle()) : QStringLiteral("Undo"));
    redo_->setText(redo_->isEnabled() ? fromCore(form.redoTitle()) : QStringLiteral("Redo"));
    undo_->setToolTip(fromCore(form.undoTitle()));
    redo_->setToolTip(fromCore(form.redoTitle()));
    fillCivilisationMenus();
    for (QAction* edit : {grantEra_, reveal_}) {
        edit->setEnabled(refusal.isEmpty());
        if (!refusal.isEmpty())
            edit->setToolTip(refusal);
    }
    // Put back on every pass, because an earlier refusal may have taken the place of these
    // tooltips.
    if (refusal.isEmpty()) {
        grantEra_->setToolTip(QStringLiteral("Make every technology of an era known to a civilisation, with what they need"));
        reveal_->setToolTip(QStringLiteral("Show every square of the map to a civilisation"));
    }
    // Checking has a refusal of its own, so the button does not depend on whether editing is
    // allowed.
    const QString checkRefusal = fromCore(marrow::gameCheckRefusal(doc));
    check_->setEnabled(checkRefusal.isEmpty());
    if (!checkRefusal.isEmpty())
        check_->setToolTip(checkRefusal);
    // Said once the window shows; an edit's words replace it.
    if (!refusal.isEmpty())
        say(refusal);
}

// Builds both menus anew from the current game, so they follow changed names and slots. The caller
// must have made sure that the document is still there. Without a LaterSave they are left empty.
void CGameWindow::fillCivilisationMenus()
{
    grantEraMenu_->clear();
    revealMenu_->clear();
    const marrow::later::LaterSave* save = document_->doc().Later();
    if (save == nullptr)
        return;
    for (const marrow::GameCivilisation& civ : game_->civilisations) {
        const QString why = fromCore(marrow::later::civilisationRefusal(*save, civ.slot));
        const QString name = fromCore(civ.name);
        QAction* reveal = revealMenu_->addAction(name, this, [this, slot = civ.slot]() { revealMap(slot); });
        QMenu* eras = grantEraMenu_->addMenu(name);
        // The entries hold the slot and the era's index by value and no reference into game_,
        // which the next reading replaces.
        for (std::size_t era = 0; era < game_->eras.size(); ++era)
            eras->addAction(fromCore(game_->eras[era]), this, [this, slot = civ.slot, era]() { grantEra(slot, static_cast<std::int32_t>(era)); });
        // Disabling the submenu's own entry closes all its eras at once, and its tooltip gives the
        // reason.
        for (QAction* entry : {reveal, eras->menuAction()}) {
            entry->setEnabled(why.isEmpty());
            entry->setToolTip(why);
        }
    }
}

// The one way by which the plans made in this window reach the document. A plan that is refused or
// would change nothing only puts its reason in the status line, and the document is not touched.
void CGameWindow::execute(const marrow::later::EditPlan& plan)
{
    if (plan.refused()) {
        say(fromCore(plan.refusal));
    } else if (!plan.noChange.empty()) {
        say(QStringLiteral("No change: %1").arg(fromCore(plan.noChange)));
    } else {
        // Cleared before the edit and not after it, since updateEditing may put a refusal in the
        // status line while the edit is being taken in.
        say({});
        (void)document_->doc().EditGame(plan.stores);
    }
}

// Plans in two passes. The first asks: if the edit would take further technologies with it, the
// result holds a question instead of going ahead. Only after a yes is the edit planned again with
// Take and carried out; after a no, nothing is changed.
void CGameWindow::setKnown(std::int32_t slot, std::int32_t tech, bool known)
{
    if (document_.isNull() || document_->doc().Later() == nullptr) {
        say(editRefusal());
        return;
    }
    const marrow::GameEditor editor(document_->doc(), *game_);
    const auto edit = [&](marrow::ExtraTechs extra) {
        return known ? editor.grantTech(slot, tech, extra) : editor.revokeTech(slot, tech, extra);
    };
    const marrow::GameEdit asked = edit(marrow::ExtraTechs::Ask);
    if (asked.question && !confirmed(*asked.question))
        return;
    // Without a question the first plan is complete and is used as it is.
    execute(asked.question ? edit(marrow::ExtraTechs::Take).plan : asked.plan);
}

// Works in the same two passes as setKnown, with era as an index into the game's list of eras.
void CGameWindow::grantEra(std::int32_t slot, std::int32_t era)
{
    if (document_.isNull() || document_->doc().Later() == nullptr) {
        say(editRefusal());
        return;
    }
    const marrow::GameEditor editor(document_->doc(), *game_);
    const marrow::GameEdit asked = editor.grantEra(slot, era, marrow::ExtraTechs::Ask);
    if (asked.question && !confirmed(*asked.question))
        return;
    execute(asked.question ? editor.grantEra(slot, era, marrow::ExtraTechs::Take).plan : asked.plan);
}

bool CGameWindow::confirmed(const marrow::TechQuestion& question)
{
    return prompter_.confirm(this, QStringLiteral("Technologies"), fromCore(question.text), fromCore(question.action));
}

// Called straight from the buildings dialog and not queued, so the outcome is already in the
// status line when the dialog reads it. building is an index into the game's buildings, while city
// is an id.
void CGameWindow::setBuilding(std::int32_t city, std::int32_t building, bool present)
{
    if (document_.isNull() || document_->doc().Later() == nullptr) {
        say(editRefusal());
        return;
    }
    execute(marrow::later::BuildingCopies(*document_->doc().Later()).set(city, building, present));
}

// What value means depends on the field, as the editors in UnitFieldDelegate set it: 5 is the
// sixth name for a type or an experience level, the civilisation in slot 5 for an owner, and five
// points for damage.
void CGameWindow::setUnit(std::int32_t unit, UnitTableModel::Field field, std::int32_t value)
{
    if (document_.isNull() || document_->doc().Later() == nullptr) {
        say(editRefusal());
        return;
    }
    const marrow::later::UnitCopies units(*document_->doc().Later());
    // A field without a case here leads to no edit.
    switch (field) {
    case UnitTableModel::Field::Type: execute(units.setType(unit, value)); break;
    case UnitTableModel::Field::Owner: execute(units.setOwner(unit, value)); break;
    case UnitTableModel::Field::Experience: execute(units.setExperience(unit, value)); break;
    case UnitTableModel::Field::Damage: execute(units.setDamage(unit, value)); break;
    }
}

void CGameWindow::revealMap(std::int32_t slot)
{
    if (document_.isNull() || document_->doc().Later() == nullptr) {
        say(editRefusal());
        return;
    }
    execute(marrow::later::MapCopies(*document_->doc().Later()).reveal(slot));
}

void CGameWindow::editBuildings(std::int32_t city)
{
    if (!buildings_.isNull() && buildings_->city() != city)
        buildings_->close();
    if (buildings_.isNull())
        buildings_ = new BuildingsDialog(*this, city);
    buildings_->show();
    buildings_->raise();
    buildings_->activateWindow();
}

void CGameWindow::checkCopies()
{
    if (document_.isNull())
        return;
    const marrow::CMarrowDoc& doc = document_->doc();
    // This has to come first, because the check below dereferences Later() without testing it.
    if (const std::string refusal = marrow::gameCheckRefusal(doc); !refusal.empty()) {
        prompter_.showMessage(this, QStringLiteral("Check"), fromCore(refusal), QMessageBox::Information);
        return;
    }
    const std::vector<marrow::later::Disagreement> found = marrow::later::checkGame(*doc.Later());
    const QString report = fromCore(marrow::later::report(found)).trimmed();
    // An empty list is good news and the report is shown as a plain message. Otherwise a warning
    // gives the number of disagreements in its text and the report as its details.
    if (found.empty())
        prompter_.showMessage(this, QStringLiteral("Check"), report, QMessageBox::Information);
    else
        prompter_.showDetailedMessage(this, QStringLiteral("Check"),
                                      found.size() == 1 ? QStringLiteral("One fact's copies disagree:")
                                                        : QStringLiteral("%1 disagreements among the copies of the save's facts:").arg(found.size()),
                                      report, QMessageBox::Warning);
}
