#pragma once
// The editor form: one per child window, laid out by its dialog template
// (296 x 246 dialog units), showing and changing one document's values.

#include <QWidget>

#include <cstdint>
#include <string>

class FormUpDown;
class MarrowDocument;
class Prompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace marrow {
class FormModel;
struct DocumentChange;
}

class CMarrowView : public QWidget {
    Q_OBJECT
public:
    CMarrowView(MarrowDocument& document, Prompter& prompter, QWidget* parent = nullptr);
    ~CMarrowView() override;

    // Fills the form from the document; called once after the window is created.
    void OnInitialUpdate();
    enum class CommitResult { Committed, Refused };
    // Whether a refusal is told (a save: the message, the box selected again) or only
    // reported (a close, which asks about saving instead).
    enum class Refusal { Tell, Silent };
    // Takes what was typed and not yet taken (the gold, the retirement turn); every other
    // change is the document's already. Refused: a box holds no acceptable value; when
    // told, the user has seen the message, and the box is selected, a gold showing again
    // what the civilisation had.
    [[nodiscard]] CommitResult CommitForm(Refusal refusal = Refusal::Tell);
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

    [[nodiscard]] marrow::FormModel& model() const;
    void createControls();
    // Disables what this document does not let the user change, with the reason.
    void applyEditability();
    // Shows every value in its control.
    void writeForm();
    // Rewrites the controls of what the document's change event names; never changes
    // the document.
    void OnDocumentChanged(const marrow::DocumentChange& change);
    // Takes the boxes' values in the exchange order; stops at the first box that does
    // not hold an acceptable integer, after telling the user and selecting that box.
    [[nodiscard]] ReadResult readForm();
    [[nodiscard]] ReadResult readRetirementTurn();
    // The gold typed for the selected civilisation, if any: taken, or refused and the box
    // shows the civilisation's gold again.
    [[nodiscard]] ReadResult takeTypedGold();
    void rejectBox(QLineEdit* box, const std::string& message);

    // The list's names, after they were decoded anew.
    void showNames();
    void SelectCiv(int listPosition);
    void showSelectedCiv();
    void showRetirement();
    void showHelp();
    void showVictoryConditions();
    [[nodiscard]] QCheckBox* victoryBox(int condition) const;

    void OnSelchangeCivList();
    void OnPlayer();
    // Enter in the gold box, or the box losing the focus.
    void OnGoldEntered();
    void OnVictoryClicked(int condition);
    void OnDeltaposRetireSpin();
    void OnRetireSpinStep();
    // Enter in the retirement turn box, or the box losing the focus.
    void OnRetirementTurnEntered();
    // The turn typed into the box becomes the retirement date, if it is a new one.
    [[nodiscard]] ReadResult takeTypedRetirementTurn();
    void OnChangeSeed();
    void OnMulti();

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
    QLabel* retirementWarning_ = nullptr;

    // The view keeps only its selection; every value lives in the model.
    int selectedIndex_ = -1;
};
