#pragma once
// The editor form: one per child window, laid out like the original dialog template
// (296 x 246 dialog units), showing and changing one document's values.

#include <QWidget>

class MarrowDocument;
class Prompter;

class CMarrowView : public QWidget {
    Q_OBJECT
public:
    CMarrowView(MarrowDocument& document, Prompter& prompter, QWidget* parent = nullptr);
    ~CMarrowView() override;

    // Fills the form from the document; called once after the window is created.
    void OnInitialUpdate();
    // Reads the form and commits victory conditions, gold and the player choice.
    void CommitForm();
    // hint 1 commits; hint 0 does nothing.
    void OnUpdate(int hint);

    [[nodiscard]] MarrowDocument& document() const noexcept { return document_; }

private:
    MarrowDocument& document_;
    Prompter& prompter_;
};
