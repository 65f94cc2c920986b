#pragma once
// An up-down control beside a buddy edit box, stepping as a Windows up-down control does:
// a step starts from the number the buddy shows (so a typed number counts only through
// the next step), wraps around at both ends, and writes the new position back into the
// buddy in plain decimal. The arrow keys in the buddy step it too.

#include <QWidget>

class QLineEdit;
class QToolButton;

class FormUpDown final : public QWidget {
    Q_OBJECT
public:
    explicit FormUpDown(QWidget* parent);

    void setBuddy(QLineEdit* buddy);
    void setRange(int minimum, int maximum);
    // Clamps into the range and shows the position in the buddy.
    void setPosition(int position);
    [[nodiscard]] int position() const noexcept { return position_; }

    void stepBy(int delta);

signals:
    // Sent before a step is applied; position() still holds the old value.
    void aboutToStep(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPositionInBuddy();

    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* buddy_ = nullptr;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};
