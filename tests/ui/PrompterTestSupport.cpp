/*
 * Records messages and questions as Prompt entries instead of opening dialogs, so UI tests run
 * unattended. Questions go through ask(), which takes the next scripted answer. confirm() builds
 * on ask() and reduces the answer to yes or no, while texts() reads the recorded list back.
 */
#include "PrompterTestSupport.h"

namespace uitest {

void ScriptedPrompter::showMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    prompts.append({caption, text, icon, QMessageBox::Ok, parent != nullptr, false, {}, {}});
}

void ScriptedPrompter::showDetailedMessage(QWidget* parent, const QString& caption, const QString& text,
                                           const QString& details, QMessageBox::Icon icon)
{
    prompts.append({caption, text, icon, QMessageBox::Ok, parent != nullptr, false, details, {}});
}

QMessageBox::StandardButton ScriptedPrompter::ask(QWidget* parent, const QString& caption, const QString& text,
                                                  QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)
{
    prompts.append({caption, text, icon, buttons, parent != nullptr, true, {}, {}});
    // Runs after the prompt is recorded and before the script is read, so the callback can inspect
    // the question and even push its answer.
    if (whileAsking)
        whileAsking();
    if (answers.empty()) {
        // Counting lets a test tell a scripted Cancel from one given because the script ran out.
        ++unscripted;
        return QMessageBox::Cancel;
    }
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
}

bool ScriptedPrompter::confirm(QWidget* parent, const QString& caption, const QString& text, const QString& action)
{
    const QMessageBox::StandardButton answer = ask(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question);
    // ask() appended this entry without an action, so whileAsking still sees that field empty.
    prompts.last().action = action;
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

QStringList ScriptedPrompter::texts() const
{
    QStringList list;
    for (const Prompt& prompt : prompts)
        list.append(prompt.text);
    return list;
}

} // namespace uitest
