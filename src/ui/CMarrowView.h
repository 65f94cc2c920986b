#pragma once
// The editor form: one per child window, laid out by its dialog template
// (296 x 246 dialog units), showing and changing one document's values.

#include <QWidget>

#include <cstdint>

class FormUpDown;
class MarrowDocument;
class Prompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace marrow {
struct CVCI;
}

class CMarrowView : public QWidget {
    Q_OBJECT
public:
    CMarrowView(MarrowDocument& document, Prompter& prompter, QWidget* parent = nullptr);
    ~CMarrowView() override;

    // Fills the form from the document; called once after the window is created.
    void OnInitialUpdate();
    enum class CommitResult { Committed, Refused };
    // Reads the form and commits victory conditions, gold, the player choice and a typed
    // retirement turn. Refused: a box holds no acceptable value; the user has been told,
    // the box is selected, and nothing was committed.
    [[nodiscard]] CommitResult CommitForm();
    // hint 1 commits; hint 0 does nothing.
    void OnUpdate(int hint);

    [[nodiscard]] MarrowDocument& document() const noexcept { return document_; }

signals:
    // The user asks to name the game's folder, where the race names come from.
    void gameFolderRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class ReadResult { Complete, Stopped };

    void createControls();
    // Disables what this document does not let the user change.
    void applyEditability();
    // Shows every value in its control.
    void writeForm();
    // Takes the controls' values in the exchange order; stops at the first box that does
    // not hold an acceptable integer, after telling the user and selecting that box.
    [[nodiscard]] ReadResult readForm();
    [[nodiscard]] bool readInteger(QLineEdit* box, std::int32_t& value);
    [[nodiscard]] ReadResult readRetirementTurn();
    void rejectBox(QLineEdit* box, const QString& message);

    void SelectCiv(int listPosition);
    void showSelectedCiv();
    void MarkPlayerRow();
    [[nodiscard]] marrow::CVCI* rowAtListPosition(int listPosition) const;
    [[nodiscard]] marrow::CVCI* selectedRow() const { return rowAtListPosition(selectedIndex_); }
    [[nodiscard]] bool playerChoicePending() const;

    void OnSelchangeCivList();
    void OnPlayer();
    void OnChangeGold();
    void OnDeltaposRetireSpin();
    void OnRetireSpinStep();
    // Enter in the retirement turn box, or the box losing the focus.
    void OnRetirementTurnEntered();
    // The turn as read from the box becomes the retirement date, if it is a new one.
    void takeTypedRetirementTurn();
    void storeRetirementTurn(std::int32_t turn);
    void OnChangeSeed();
    void OnMulti();
    // Another form (or a commit) changed the shared rows.
    void OnCivRowsChanged();
    // The document shows its race names in another code page.
    void showRaceNames();

    MarrowDocument& document_;
    Prompter& prompter_;

    QLineEdit* currentYearEdit_ = nullptr;      // 1003
    QLineEdit* currentTurnEdit_ = nullptr;      // 1004
    QLineEdit* retirementTurnEdit_ = nullptr;   // 1006
    FormUpDown* retirementSpin_ = nullptr;      // 1007
    QLineEdit* retirementYearEdit_ = nullptr;   // 1008
    QListWidget* civList_ = nullptr;            // 1009
    QCheckBox* playerCheck_ = nullptr;          // 1010
    QLineEdit* goldEdit_ = nullptr;             // 1012
    QCheckBox* dominationCheck_ = nullptr;      // 1013
    QCheckBox* diplomaticCheck_ = nullptr;      // 1014
    QCheckBox* culturalCheck_ = nullptr;        // 1015
    QCheckBox* spaceRaceCheck_ = nullptr;       // 1016
    QCheckBox* conquestCheck_ = nullptr;        // 1017
    QPushButton* changeSeedButton_ = nullptr;   // 1019
    QCheckBox* multiCheck_ = nullptr;           // 1022
    QLabel* missingNamesNote_ = nullptr;

    std::int32_t currentTurn_ = 0;
    std::int32_t currentYear_ = 0;
    std::int32_t retirementYear_ = 0;
    std::int32_t retirementTurn_ = 0;
    bool isPlayer_ = false;
    std::int32_t gold_ = 0;
    bool domination_ = false;
    bool diplomatic_ = false;
    bool cultural_ = false;
    bool spaceRace_ = false;
    bool conquest_ = false;
    bool multi_ = false;

    std::int32_t lastGold_ = 0;
    int selectedIndex_ = -1;
    bool playerChoiceOffered_ = true;
    std::uint32_t formVictoryFlags_ = 0;
    std::uint32_t committedVictoryFlags_ = 0;
};
