#pragma once
// Every modal question and message of the application goes through this interface, so
// that tests can answer them. The application implements it with QMessageBox.

#include <QMessageBox>
#include <QString>

class QWidget;

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a message with one OK button.
    virtual void showMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon) = 0;
    // Shows a message with one OK button and a longer text behind its details button.
    virtual void showDetailedMessage(QWidget* parent, const QString& caption, const QString& text, const QString& details,
                                     QMessageBox::Icon icon) = 0;
    // Asks a question; returns the button chosen (one of buttons).
    virtual QMessageBox::StandardButton ask(QWidget* parent, const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) = 0;
    // Asks whether to go on with what action names ("Grant all 3"), offered beside
    // Cancel; true when it is chosen.
    virtual bool confirm(QWidget* parent, const QString& caption, const QString& text, const QString& action) = 0;
};

// The application's own prompter: real message boxes.
class MessageBoxPrompter final : public Prompter {
public:
    void showMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon) override;
    void showDetailedMessage(QWidget* parent, const QString& caption, const QString& text, const QString& details,
                             QMessageBox::Icon icon) override;
    QMessageBox::StandardButton ask(QWidget* parent, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override;
    bool confirm(QWidget* parent, const QString& caption, const QString& text, const QString& action) override;
};
