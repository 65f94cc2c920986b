/*
 * Answers each request with a QMessageBox built on the stack and run with exec, so a call returns
 * only after the user has closed the box.
 */
#include "Prompter.h"

#include <QPushButton>

void MessageBoxPrompter::showMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void MessageBoxPrompter::showDetailedMessage(QWidget* parent, const QString& caption, const QString& text,
                                             const QString& details, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

QMessageBox::StandardButton MessageBoxPrompter::ask(QWidget* parent, const QString& caption, const QString& text,
                                                    QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    // exec returns the chosen button's value as an int; the cast holds because the box has
    // standard buttons only.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool MessageBoxPrompter::confirm(QWidget* parent, const QString& caption, const QString& text, const QString& action)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Cancel, parent);
    QPushButton* go = box.addButton(action, QMessageBox::AcceptRole);
    box.setDefaultButton(go);
    box.exec();
    // A button added by text has no StandardButton value, so the click is recognised by pointer.
    // Escape or closing the box counts as Cancel and gives false.
    return box.clickedButton() == go;
}
