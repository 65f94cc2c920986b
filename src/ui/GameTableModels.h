#pragma once
// The game window's four tables as item models over one reading of the save, and the
// proxy that sorts them and narrows them to one civilisation and to a text. The models
// only lay out what the core read; columns follow marrow::k*Columns.

#include "document/GameView.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPoint>
#include <QSortFilterProxyModel>

#include <memory>
#include <optional>
#include <span>

namespace marrow {
struct GameColumn;
}

class GameTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        // What the column sorts by: numbers as numbers, nothing for an empty cell.
        SortRole = Qt::UserRole,
        // The square (QPoint) a city or unit stands on; nothing where the row has none.
        SquareRole,
    };

    // One cell as the table shows it.
    struct Cell {
        QString text;
        QVariant sortKey;  // null: the text sorts
        QString toolTip;
        Qt::Alignment alignment = Qt::AlignLeft;
        // Set where the cell is a tick that can be changed.
        std::optional<Qt::CheckState> check;
        // What an editor starts from (an index or a number); null where the cell has none.
        QVariant editValue;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // The contents shown from now on; the model keeps them alive.
    void setGame(std::shared_ptr<const marrow::GameContents> game);
    [[nodiscard]] const marrow::GameContents& game() const noexcept { return *game_; }

    // Whether a row belongs to the civilisation in slot: its own row, its cities and
    // units, the technologies it knows.
    [[nodiscard]] virtual bool rowBelongsTo(int row, std::int32_t slot) const = 0;
    // Whether a column is shown while one civilisation is chosen.
    [[nodiscard]] virtual bool columnShownFor(int column, std::int32_t slot) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Why the game cannot be changed from these tables; empty while it can.
    void setEditRefusal(const QString& why);
    [[nodiscard]] const QString& editRefusal() const noexcept { return editRefusal_; }

protected:
    [[nodiscard]] virtual int rows() const = 0;
    [[nodiscard]] virtual std::span<const marrow::GameColumn> columns() const = 0;
    [[nodiscard]] virtual int extraColumns() const { return 0; }
    [[nodiscard]] virtual Cell cell(int row, int column) const = 0;
    [[nodiscard]] virtual QVariant extraHeader(int, int) const { return {}; }
    [[nodiscard]] virtual std::optional<QPoint> square(int) const { return std::nullopt; }
    // Whether a cell takes an editor (edit values) or a tick (check states).
    [[nodiscard]] virtual bool editableCell(int, int) const { return false; }

    // The name of the civilisation in slot, or the slot's number where none has it.
    [[nodiscard]] QString civilisationName(std::int32_t slot) const;

private:
    std::shared_ptr<const marrow::GameContents> game_ = std::make_shared<const marrow::GameContents>();
    QString editRefusal_ = QStringLiteral("Nothing is open to change.");
};

class CivilisationTableModel final : public GameTableModel {
    Q_OBJECT
public:
    using GameTableModel::GameTableModel;
    [[nodiscard]] bool rowBelongsTo(int row, std::int32_t slot) const override;

protected:
    [[nodiscard]] int rows() const override;
    [[nodiscard]] std::span<const marrow::GameColumn> columns() const override;
    [[nodiscard]] Cell cell(int row, int column) const override;
};

class CityTableModel final : public GameTableModel {
    Q_OBJECT
public:
    using GameTableModel::GameTableModel;
    [[nodiscard]] bool rowBelongsTo(int row, std::int32_t slot) const override;

protected:
    [[nodiscard]] int rows() const override;
    [[nodiscard]] std::span<const marrow::GameColumn> columns() const override;
    [[nodiscard]] Cell cell(int row, int column) const override;
    [[nodiscard]] std::optional<QPoint> square(int row) const override;
};

class UnitTableModel final : public GameTableModel {
    Q_OBJECT
public:
    // What of a unit can be changed, by its column.
    enum class Field { Type = 1, Owner = 3, Experience = 7, Damage = 9 };

    using GameTableModel::GameTableModel;
    [[nodiscard]] bool rowBelongsTo(int row, std::int32_t slot) const override;
    // An edited value is asked for, not kept: the document decides and the table follows.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    [[nodiscard]] static bool isField(int column);

signals:
    void unitChangeRequested(std::int32_t unit, UnitTableModel::Field field, std::int32_t value);

protected:
    [[nodiscard]] int rows() const override;
    [[nodiscard]] std::span<const marrow::GameColumn> columns() const override;
    [[nodiscard]] Cell cell(int row, int column) const override;
    [[nodiscard]] std::optional<QPoint> square(int row) const override;
    [[nodiscard]] bool editableCell(int row, int column) const override;
};

// Technologies down, their own columns first, then one column per civilisation marked
// where it knows the technology.
class TechTableModel final : public GameTableModel {
    Q_OBJECT
public:
    using GameTableModel::GameTableModel;
    [[nodiscard]] bool rowBelongsTo(int row, std::int32_t slot) const override;
    [[nodiscard]] bool columnShownFor(int column, std::int32_t slot) const override;
    // Why a civilisation's column cannot be ticked (the barbarians', a slot not in play),
    // by slot; a slot not held, or held with no words, can be.
    void setSlotRefusals(QHash<std::int32_t, QString> refusals);
    // The slot of a civilisation's column; nullopt for the technologies' own columns.
    [[nodiscard]] std::optional<std::int32_t> slotOfColumn(int column) const;
    // A tick is asked for, not kept: the document decides and the table follows.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void knownChangeRequested(std::int32_t slot, std::int32_t tech, bool known);

protected:
    [[nodiscard]] int rows() const override;
    [[nodiscard]] std::span<const marrow::GameColumn> columns() const override;
    [[nodiscard]] int extraColumns() const override;
    [[nodiscard]] Cell cell(int row, int column) const override;
    [[nodiscard]] QVariant extraHeader(int column, int role) const override;
    [[nodiscard]] bool editableCell(int row, int column) const override;

private:
    // Why the column of slot cannot be ticked; empty when it can.
    [[nodiscard]] QString columnRefusal(std::int32_t slot) const;
    QHash<std::int32_t, QString> slotRefusals_;

    [[nodiscard]] static bool knows(const marrow::GameCivilisation& civ, std::int32_t tech);
};

// Sorts by each column's sort key and keeps the rows of the chosen civilisation that
// hold the text in any column.
class GameFilterProxy final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GameFilterProxy(GameTableModel& source, QObject* parent = nullptr);

    // nullopt: every civilisation.
    void setCivilisation(std::optional<std::int32_t> slot);
    [[nodiscard]] std::optional<std::int32_t> civilisation() const noexcept { return civilisation_; }

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    [[nodiscard]] bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;

private:
    GameTableModel& source_;
    std::optional<std::int32_t> civilisation_;
};
