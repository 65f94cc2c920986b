#pragma once
// What one open save holds of the game, in a window of its own beside the form: its
// civilisations, cities, units and technologies, one sortable table each, narrowed to
// one civilisation and to a text. It reads the document when it opens and after every
// change, never changes it, and closes with it.

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class GameFilterProxy;
class GameTableModel;
class MarrowDocument;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QStackedWidget;
class QTabWidget;
class QTableView;

namespace marrow {
struct GameContents;
}

class CGameWindow final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { Civilisations, Cities, Units, Technologies };
    static constexpr std::size_t kTabCount = 4;

    // The game window of document under parent, made and shown, or brought forward.
    static CGameWindow* showFor(MarrowDocument& document, QWidget* parent);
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

    CGameWindow(MarrowDocument& document, QWidget* parent);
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
