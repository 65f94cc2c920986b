#pragma once
// A prompter for the UI tests: it remembers every message and question and answers
// questions from a script (Cancel once the script runs out).

#include "Prompter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace uitest {

struct Prompt {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool owned = false;     // shown over a window of the application
    bool question = false;  // asked through ask(), not showMessage()
    QString details;        // behind the details button
    QString action;         // the button offered beside Cancel by confirm()
};

class ScriptedPrompter final : public Prompter {
public:
    void showMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon) override;
    void showDetailedMessage(QWidget* parent, const QString& caption, const QString& text, const QString& details,
                             QMessageBox::Icon icon) override;
    QMessageBox::StandardButton ask(QWidget* parent, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override;
    // Scripted as a question: Ok or Yes chooses the action.
    bool confirm(QWidget* parent, const QString& caption, const QString& text, const QString& action) override;

    [[nodiscard]] QStringList texts() const;
    // Answers for the next questions, in order; a question beyond them gets Cancel.
    std::deque<QMessageBox::StandardButton> answers;
    QList<Prompt> prompts;
    int unscripted = 0;
    // Runs while a question is showing, before it is answered.
    std::function<void()> whileAsking;
};

} // namespace uitest
