/*
 * Lays one shared, read-only reading of a game out as four tables. GameTableModel answers Qt's
 * calls for all of them and asks the subclass for its rows, columns and a Cell, from which data
 * picks the part a role wants. Edits are not stored here: setData checks them, emits a request
 * signal and returns false, and new contents come in through setGame. GameFilterProxy sits on top
 * of one model, sorts by SortRole and hides rows and columns by civilisation.
 */
#include "GameTableModels.h"

#include "document/GameColumns.h"

#include <QStringList>

#include <algorithm>

namespace {

QString fromUtf8(std::string_view text)
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class Int>
std::pair<QString, QVariant> numberText(Int value)
{
    // The key is widened to one type, qlonglong, and compares as a number: 9 sorts before 10,
    // where the texts would put 10 first.
    return {QString::number(value), QVariant::fromValue(static_cast<qlonglong>(value))};
}

template <class Int>
std::pair<QString, QVariant> numberText(const std::optional<Int>& value)
{
    // An absent value gives a null text and a null key, so the cell is blank and has nothing to
    // sort by, unlike a real 0.
    if (!value)
        return {};
    return numberText(*value);
}

QString optionalText(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

// A negative row turns into a huge index, which a standard container's at rejects with an
// exception.
std::size_t at(int row)
{
    return static_cast<std::size_t>(row);
}

} // namespace

// --- GameTableModel -------------------------------------------------------------------

void GameTableModel::setGame(std::shared_ptr<const marrow::GameContents> game)
{
    // The swap sits between the reset calls because the number of rows, and for technologies of
    // columns, may change with the contents. game must not be null: game() dereferences it without
    // a test.
    beginResetModel();
    game_ = std::move(game);
    endResetModel();
}

bool GameTableModel::columnShownFor(int, std::int32_t) const
{
    return true;
}

int GameTableModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so Qt expects 0 under a valid parent.
    return parent.isValid() ? 0 : rows();
}

int GameTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns().size()) + extraColumns();
}

QVariant GameTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows())
        return {};
    // Answered from the row alone, so a view can ask through whichever column was clicked.
    if (role == SquareRole) {
        const auto point = square(index.row());
        return point ? QVariant(*point) : QVariant();
    }
    // Other roles leave before cell is called, since building a cell can mean joining a whole list
    // of names.
    if (role != Qt::DisplayRole && role != SortRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole
        && role != Qt::CheckStateRole && role != Qt::EditRole)
        return {};
    const Cell shown = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return shown.text;
    case Qt::CheckStateRole:
        return shown.check ? QVariant(*shown.check) : QVariant();
    case Qt::EditRole:
        return shown.editValue;
    case SortRole:
        // The key comes first, then the text. A cell with neither gives an invalid QVariant
        // instead of an empty string, so it counts as having no value.
        if (shown.sortKey.isValid())
            return shown.sortKey;
        return shown.text.isEmpty() ? QVariant() : QVariant(shown.text);
    case Qt::ToolTipRole:
        return shown.toolTip.isEmpty() ? QVariant() : QVariant(shown.toolTip);
    default:
        // Only TextAlignmentRole gets this far; the cell picks the horizontal side and the
        // vertical centring is added for all.
        return QVariant::fromValue(shown.alignment | Qt::AlignVCenter);
    }
}

QVariant GameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    const auto own = columns();
    // Sections past the fixed columns go to the subclass, counted from 0 again: with 5 own
    // columns, section 7 is extra column 2.
    if (static_cast<std::size_t>(section) >= own.size())
        return extraHeader(section - static_cast<int>(own.size()), role);
    const marrow::GameColumn& column = own[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return fromUtf8(column.heading);
    if (role == Qt::ToolTipRole && !column.note.empty())
        return fromUtf8(column.note);
    return {};
}

Qt::ItemFlags GameTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.row() >= rows() || !editableCell(index.row(), index.column()))
        return flags;
    // An editable cell gets a tick box if it reports a check state and an editor otherwise, so a
    // subclass's cell must set check exactly where a tick is meant.
    return flags | (index.data(Qt::CheckStateRole).isValid() ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

void GameTableModel::setEditRefusal(const QString& why)
{
    // An unchanged reason must not cause a reset, which would clear the selection in attached
    // views.
    if (why == editRefusal_)
        return;
    // The reason affects flags, tool tips and ticks throughout the table, hence a reset and not a
    // dataChanged for single cells.
    beginResetModel();
    editRefusal_ = why;
    endResetModel();
}

QString GameTableModel::civilisationName(std::int32_t slot) const
{
    // Searched by the slot field, because a civilisation's position in the list need not equal its
    // slot.
    for (const marrow::GameCivilisation& civ : game_->civilisations)
        if (civ.slot == slot)
            return QString::fromStdString(civ.name);
    return QString::number(slot);
}

namespace {

GameTableModel::Cell textCell(QString text)
{
    // With no sort key, SortRole falls back to this text.
    return {std::move(text), {}, {}, Qt::AlignLeft, std::nullopt, {}};
}

// Fills a cell with a number, right-aligned.
template <class Value>
GameTableModel::Cell numberCell(const Value& value)
{
    auto [text, key] = numberText(value);
    return {std::move(text), std::move(key), {}, Qt::AlignRight, std::nullopt, {}};
}

} // namespace

// --- Civilisations ------------------------------------------------------------------------

int CivilisationTableModel::rows() const
{
    return static_cast<int>(game().civilisations.size());
}

std::span<const marrow::GameColumn> CivilisationTableModel::columns() const
{
    return marrow::kCivilisationColumns;
}

bool CivilisationTableModel::rowBelongsTo(int row, std::int32_t slot) const
{
    return game().civilisations.at(at(row)).slot == slot;
}

GameTableModel::Cell CivilisationTableModel::cell(int row, int column) const
{
    const marrow::GameCivilisation& civ = game().civilisations.at(at(row));
    // The case numbers are positions in marrow::kCivilisationColumns, which also supplies the
    // headings, so the two must be changed together. The last column is handled by default.
    switch (column) {
    case 0: return numberCell(civ.slot);
    case 1: return textCell(QString::fromStdString(civ.name));
    case 2: return textCell(optionalText(civ.government));
    case 3: return numberCell(civ.era);
    case 4: return numberCell(civ.techsKnown);
    case 5: return textCell(optionalText(civ.researching));
    case 6: return numberCell(civ.cities);
    case 7: return numberCell(civ.units);
    case 8: return numberCell(civ.gold);
    case 9: return numberCell(civ.capital);
    case 10: return numberCell(civ.squaresSeen);
    case 11: return numberCell(civ.territory);
    case 12:
        if (!civ.landShare)
            return {};
        // The text is a rounded percentage but the key is the raw fraction: 0.12345 sorts by that
        // value, so shares that look alike still sort correctly.
        return {QStringLiteral("%1%").arg(*civ.landShare * 100.0, 0, 'f', 2), *civ.landShare, {}, Qt::AlignRight, std::nullopt, {}};
    default: return numberCell(civ.population);
    }
}

// --- Cities -------------------------------------------------------------------------------

int CityTableModel::rows() const
{
    return static_cast<int>(game().cities.size());
}

std::span<const marrow::GameColumn> CityTableModel::columns() const
{
    return marrow::kCityColumns;
}

bool CityTableModel::rowBelongsTo(int row, std::int32_t slot) const
{
    return game().cities.at(at(row)).owner == slot;
}

std::optional<QPoint> CityTableModel::square(int row) const
{
    const marrow::GameCity& city = game().cities.at(at(row));
    // Half a position counts as none.
    if (!city.x || !city.y)
        return std::nullopt;
    return QPoint(*city.x, *city.y);
}

GameTableModel::Cell CityTableModel::cell(int row, int column) const
{
    const marrow::GameCity& city = game().cities.at(at(row));
    switch (column) {
    case 0: return numberCell(city.id);
    case 1: return textCell(optionalText(city.name));
    // Sorts by the name shown; the tool tip gives the slot, which tells apart civilisations with
    // equal names.
    case 2: return {civilisationName(city.owner), {}, QStringLiteral("Slot %1").arg(city.owner), Qt::AlignLeft, std::nullopt, {}};
    case 3: return numberCell(city.x);
    case 4: return numberCell(city.y);
    case 5: return numberCell(city.size);
    case 6: return numberCell(city.specialists);
    case 7: {
        // Wonders first, marked, so that they are seen before the column is cut off.
        QStringList wonders;
        QStringList others;
        const QString mark = fromUtf8(marrow::kWonderMark);
        for (const std::int32_t building : city.buildings) {
            const QString name = QString::fromStdString(game().buildingName(building));
            if (game().isWonder(building))
                wonders.append(mark + u' ' + name);
            else
                others.append(name);
        }
        // Cell text, sort key and tool tip come from this one list, so they agree: two wonders and
        // three other buildings sort as 5. Within each group the order of city.buildings is kept.
        const QStringList all = wonders + others;
        // Sorted by how many buildings the city has.
        return {all.join(QStringLiteral(", ")), static_cast<qlonglong>(all.size()), all.join(u'\n'), Qt::AlignLeft, std::nullopt, {}};
    }
    default: return numberCell(city.culture);
    }
}

// --- Units --------------------------------------------------------------------------------

int UnitTableModel::rows() const
{
    return static_cast<int>(game().units.size());
}

std::span<const marrow::GameColumn> UnitTableModel::columns() const
{
    return marrow::kUnitColumns;
}

bool UnitTableModel::rowBelongsTo(int row, std::int32_t slot) const
{
    return game().units.at(at(row)).owner == slot;
}

std::optional<QPoint> UnitTableModel::square(int row) const
{
    const marrow::GameUnit& unit = game().units.at(at(row));
    // Unlike a city's, a unit's coordinates are plain values, so there is no empty case.
    return QPoint(unit.x, unit.y);
}

bool UnitTableModel::isField(int column)
{
    using enum Field;
    // Field's values are column numbers: 1, 3, 7 and 9 take an editor, while column 2, the bare
    // type index, does not. Moving a column means changing Field and the cases in cell together.
    return column == int(Type) || column == int(Owner) || column == int(Experience) || column == int(Damage);
}

bool UnitTableModel::editableCell(int, int column) const
{
    return isField(column) && editRefusal().isEmpty();
}

bool UnitTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rows() || !editableCell(index.row(), index.column()))
        return false;
    // editableCell has let only Field's own columns through, so the cast gives a named enumerator.
    // The unit is named by its id, since row numbers may change with the next contents.
    emit unitChangeRequested(game().units.at(at(index.row())).id, static_cast<Field>(index.column()), value.toInt());
    // False tells the view that the model itself has not changed; no dataChanged is sent either.
    return false;
}

GameTableModel::Cell UnitTableModel::cell(int row, int column) const
{
    const marrow::GameUnit& unit = game().units.at(at(row));
    // Read-only columns return at once. The four field columns break out of the switch instead, so
    // that a refusal can be added at the end; in the owner column it replaces the slot in the tool
    // tip. Their editValue holds the number behind the shown name.
    Cell shown;
    switch (column) {
    case 0: return numberCell(unit.id);
    case 1: shown = textCell(QString::fromStdString(game().unitTypeName(unit.typeIndex))); shown.editValue = unit.typeIndex; break;
    case 2: return numberCell(unit.typeIndex);
    case 3: shown = {civilisationName(unit.owner), {}, QStringLiteral("Slot %1").arg(unit.owner), Qt::AlignLeft, std::nullopt, {}}; shown.editValue = unit.owner; break;
    // Not a slot: the record's own value, as the core gives it.
    case 4: return numberCell(unit.nationality);
    case 5: return numberCell(unit.x);
    case 6: return numberCell(unit.y);
    case 7: shown = textCell(QString::fromStdString(game().levelName(unit.experienceLevel))); shown.editValue = unit.experienceLevel; break;
    case 8: return numberCell(unit.experienceLevel);
    case 9: shown = numberCell(unit.damage); shown.editValue = unit.damage; break;
    default: return numberCell(unit.carriedBy);
    }
    // The field's editor opens on a double-click; where none may, the cell says why.
    if (!editRefusal().isEmpty())
        shown.toolTip = editRefusal();
    return shown;
}

// --- Technologies -------------------------------------------------------------------------

int TechTableModel::rows() const
{
    return static_cast<int>(game().techs.size());
}

std::span<const marrow::GameColumn> TechTableModel::columns() const
{
    return marrow::kTechColumns;
}

int TechTableModel::extraColumns() const
{
    // Extra column n stands for civilisations[n], which the header, the cells and slotOfColumn all
    // rely on.
    return static_cast<int>(game().civilisations.size());
}

bool TechTableModel::knows(const marrow::GameCivilisation& civ, std::int32_t tech)
{
    // A binary search needs civ.techs in ascending order; out of order, a known technology could
    // be missed.
    return std::binary_search(civ.techs.begin(), civ.techs.end(), tech);
}

bool TechTableModel::rowBelongsTo(int row, std::int32_t slot) const
{
    const std::int32_t tech = game().techs.at(at(row)).index;
    // A slot that no civilisation holds matches nothing, so the filtered table is then empty.
    return std::ranges::any_of(game().civilisations,
                               [&](const marrow::GameCivilisation& civ) { return civ.slot == slot && knows(civ, tech); });
}

bool TechTableModel::columnShownFor(int column, std::int32_t slot) const
{
    // With 5 own columns, column 4 gives -1 and stays visible, while column 6 gives 1 and shows
    // only if the second civilisation has the chosen slot.
    const int civ = column - static_cast<int>(columns().size());
    return civ < 0 || game().civilisations.at(static_cast<std::size_t>(civ)).slot == slot;
}

void TechTableModel::setSlotRefusals(QHash<std::int32_t, QString> refusals)
{
    // New refusals change which cells carry a tick, so the views must read all of them again.
    beginResetModel();
    slotRefusals_ = std::move(refusals);
    endResetModel();
}

std::optional<std::int32_t> TechTableModel::slotOfColumn(int column) const
{
    const int civ = column - static_cast<int>(columns().size());
    if (civ < 0 || civ >= extraColumns())
        return std::nullopt;
    return game().civilisations.at(static_cast<std::size_t>(civ)).slot;
}

QString TechTableModel::columnRefusal(std::int32_t slot) const
{
    // A refusal for the whole game goes before one for a single slot. A slot missing from the hash
    // yields an empty string, which means that ticking is allowed.
    if (!editRefusal().isEmpty())
        return editRefusal();
    return slotRefusals_.value(slot);
}

bool TechTableModel::editableCell(int, int column) const
{
    const auto slot = slotOfColumn(column);
    // The technologies' own columns have no slot and so cannot be edited.
    return slot && columnRefusal(*slot).isEmpty();
}

bool TechTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rows() || !editableCell(index.row(), index.column()))
        return false;
    // Anything but a full tick counts as not known.
    const bool known = value.toInt() == Qt::Checked;
    // slotOfColumn can be dereferenced because editableCell has already found a slot for this
    // column.
    emit knownChangeRequested(*slotOfColumn(index.column()), game().techs.at(at(index.row())).index, known);
    return false;
}

QVariant TechTableModel::extraHeader(int column, int role) const
{
    // column is already counted from the first civilisation, as headerData passes it.
    const marrow::GameCivilisation& civ = game().civilisations.at(static_cast<std::size_t>(column));
    if (role == Qt::DisplayRole)
        return QString::fromStdString(civ.name);
    if (role == Qt::ToolTipRole)
        return QStringLiteral("%1 (slot %2). %3").arg(QString::fromStdString(civ.name)).arg(civ.slot).arg(fromUtf8(marrow::kKnownByNote));
    return {};
}

GameTableModel::Cell TechTableModel::cell(int row, int column) const
{
    const marrow::GameTech& tech = game().techs.at(at(row));
    switch (column) {
    case 0: return numberCell(tech.index);
    case 1: return textCell(QString::fromStdString(tech.name));
    case 2: return numberCell(tech.era);
    case 3: return numberCell(tech.cost);
    case 4: {
        QStringList names;
        for (const std::int32_t prerequisite : tech.prerequisites)
            names.append(QString::fromStdString(game().techName(prerequisite)));
        // Sorts by the joined names, having no key of its own; the tool tip puts each name on its
        // own line.
        return {names.join(QStringLiteral(", ")), {}, names.join(u'\n'), Qt::AlignLeft, std::nullopt, {}};
    }
    default: {
        // Relies on the cases above covering all the own columns; otherwise the subtraction would
        // go negative and at would throw.
        const auto& civ = game().civilisations.at(static_cast<std::size_t>(column - static_cast<int>(columns().size())));
        const bool known = knows(civ, tech.index);
        // Known first when the column is sorted descending.
        Cell shown{known ? fromUtf8(marrow::kKnownMark) : QString(), static_cast<qlonglong>(known ? 1 : 0), {}, Qt::AlignHCenter, std::nullopt, {}};
        // Setting check is what makes flags offer a tick box. Without it the mark still shows what
        // is known, and the tool tip says why it cannot be changed.
        if (editableCell(row, column))
            shown.check = known ? Qt::Checked : Qt::Unchecked;
        else
            shown.toolTip = columnRefusal(civ.slot);
        return shown;
    }
    }
}

// --- GameFilterProxy ------------------------------------------------------------------------

GameFilterProxy::GameFilterProxy(GameTableModel& source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , source_(source)
{
    // The base class sees only a general item model, so source_ keeps the typed reference for
    // rowBelongsTo and columnShownFor. The source must outlive the proxy.
    setSourceModel(&source);
    setSortRole(GameTableModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    // -1 makes the text filter look in all columns instead of just the first.
    setFilterKeyColumn(-1);
}

void GameFilterProxy::setCivilisation(std::optional<std::int32_t> slot)
{
    if (slot == civilisation_)
        return;
    civilisation_ = slot;
    // The proxy keeps its mapping of rows and columns, so a new choice shows only once both
    // filters run again.
    invalidateFilter();
}

bool GameFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Both conditions must hold: the row belongs to the chosen civilisation and the base class
    // finds the text in it.
    if (civilisation_ && !source_.rowBelongsTo(sourceRow, *civilisation_))
        return false;
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool GameFilterProxy::filterAcceptsColumn(int sourceColumn, const QModelIndex&) const
{
    // With no civilisation chosen the source is not asked and all columns show.
    return !civilisation_ || source_.columnShownFor(sourceColumn, *civilisation_);
}
