#pragma once
// What one open save holds of the game, in a window of its own beside the form: its
// civilisations, cities, units and technologies, one sortable table each, narrowed to
// one civilisation and to a text. It reads the document when it opens and after every
// change, and closes with it.
//
// Where the save can be changed, the tables are its editors: a tick per technology and
// civilisation, a city's buildings as a checklist, a unit's type, owner, experience and
// damage. Each edit is planned by the core (later/copies), asked about where the plan
// takes more than was ticked, and stored as one command of the document's history, which
// the window's Undo and Redo walk; a refusal is said on the window's status line.

#include "GameTableModels.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class BuildingsDialog;
class GameFilterProxy;
class GameTableModel;
class MarrowDocument;
class Prompter;
class QAction;
class QComboBox;
class QMenu;
class QLabel;
class QLineEdit;
class QModelIndex;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace marrow {
struct TechQuestion;
struct GameContents;
namespace later {
struct EditPlan;
}
} // namespace marrow

class CGameWindow final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { Civilisations, Cities, Units, Technologies };
    static constexpr std::size_t kTabCount = 4;

    // The game window of document under parent, made and shown, or brought forward.
    // Its questions go through prompter.
    static CGameWindow* showFor(MarrowDocument& document, Prompter& prompter, QWidget* parent);
    // The game window of document under parent; nullptr while it has none.
    [[nodiscard]] static CGameWindow* findFor(const MarrowDocument& document, const QWidget* parent);

    [[nodiscard]] MarrowDocument* document() const { return document_; }
    [[nodiscard]] const marrow::GameContents& game() const noexcept { return *game_; }
    [[nodiscard]] QTabWidget* tabs() const noexcept { return tabs_; }
    [[nodiscard]] QTableView* table(Tab tab) const { return pages_.at(index(tab)).table; }
    [[nodiscard]] QComboBox* civilisationFilter() const noexcept { return civilisations_; }
    [[nodiscard]] QLineEdit* textFilter() const noexcept { return text_; }
    // What is said instead of a table the save does not hold; empty while the table shows.
    [[nodiscard]] QString absenceText(Tab tab) const;
    // Where the reading stopped, shown above the tabs; empty when it read the whole save.
    [[nodiscard]] QString stoppedText() const;

    // Selects what stands on square (x, y), a city before the first unit there, on its
    // tab; false when nothing stands there.
    bool selectAt(int x, int y);

    // The edits, as the tables, the buildings dialog and the toolbar make them: each
    // planned, asked about where it takes more, and stored as one command. What was said
    // of a refused edit or of one that changes nothing is left on the status line.
    void setKnown(std::int32_t slot, std::int32_t tech, bool known);
    // Asks the question an edit of the technologies raises; true to go on.
    bool confirmed(const marrow::TechQuestion& question);
    void grantEra(std::int32_t slot, std::int32_t era);
    void setBuilding(std::int32_t city, std::int32_t building, bool present);
    void setUnit(std::int32_t unit, UnitTableModel::Field field, std::int32_t value);
    void revealMap(std::int32_t slot);
    // Opens the checklist of the buildings of the city with id city.
    void editBuildings(std::int32_t city);
    // Shows the report of marrow-cli check on the save.
    void checkCopies();

    // Why the game cannot be changed here; empty while it can.
    [[nodiscard]] QString editRefusal() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QAction* undoAction() const noexcept { return undo_; }
    [[nodiscard]] QAction* redoAction() const noexcept { return redo_; }
    [[nodiscard]] QAction* checkAction() const noexcept { return check_; }
    [[nodiscard]] QAction* grantEraAction() const noexcept { return grantEra_; }
    [[nodiscard]] QAction* revealAction() const noexcept { return reveal_; }

signals:
    // A city or unit was selected: its square, to be shown on the map.
    void squareChosen(MarrowDocument& document, int x, int y);

private:
    struct Page {
        GameTableModel* model = nullptr;
        GameFilterProxy* proxy = nullptr;
        QTableView* table = nullptr;
        QLabel* absence = nullptr;
        QStackedWidget* stack = nullptr;
        int cutColumn = -1;  // the first column too wide to show whole, if any
    };

    CGameWindow(MarrowDocument& document, Prompter& prompter, QWidget* parent);
    void makeToolBar(QVBoxLayout& layout);
    void makeEditors();
    // Stores a plan, or says why it was refused or changes nothing.
    void execute(const marrow::later::EditPlan& plan);
    void say(const QString& text);
    // The history's titles and the editors' state, after every reading.
    void updateEditing();
    void fillCivilisationMenus();
    [[nodiscard]] QString civilisationText(std::int32_t slot) const;
    [[nodiscard]] static std::size_t index(Tab tab) { return static_cast<std::size_t>(tab); }
    Page makePage(Tab tab, GameTableModel* model, const QString& title);
    void readContents();
    // Each column as wide as its heading and its widest text, up to a limit.
    void fitColumns(Page& page);
    // A column cut at the limit takes the room the window has left beside the others.
    void widenCutColumn(Page& page);
    void fillCivilisationFilter();
    void applyCivilisationFilter();
    void applyTextFilter(const QString& text);
    void rowSelected(const QModelIndex& current);
    void updateTitle();

    QPointer<MarrowDocument> document_;
    Prompter& prompter_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* grantEra_ = nullptr;
    QAction* reveal_ = nullptr;
    QAction* check_ = nullptr;
    QMenu* grantEraMenu_ = nullptr;
    QMenu* revealMenu_ = nullptr;
    QLabel* status_ = nullptr;
    QPointer<BuildingsDialog> buildings_;
    std::shared_ptr<const marrow::GameContents> game_;
    QLabel* stopped_ = nullptr;
    QComboBox* civilisations_ = nullptr;
    QLineEdit* text_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<Page, kTabCount> pages_{};
    // Set while the window follows a click on the map, which shows the square itself.
    bool followingMap_ = false;
    // The width the tables have in the window as it opened; 0 until then.
    int tableRoom_ = 0;
};
