#pragma once
// The status bar's "CAP", "NUM" and "SCRL" panes. Qt does not report lock keys, so
// the state is asked of the X server's keyboard extension where there is one; elsewhere
// the panes stay greyed.

#include <QWidget>

#include <optional>

class QLabel;
class QTimer;

struct KeyLockState {
    std::optional<bool> caps;
    std::optional<bool> num;
    std::optional<bool> scroll;
};

class KeyLockIndicators : public QObject {
    Q_OBJECT
public:
    // Creates the three panes (parented to the status bar by the caller's addPermanentWidget).
    explicit KeyLockIndicators(QWidget* parent);

    [[nodiscard]] QLabel* caps() const noexcept { return caps_; }
    [[nodiscard]] QLabel* num() const noexcept { return num_; }
    [[nodiscard]] QLabel* scroll() const noexcept { return scroll_; }

    // The current state as far as the platform tells it.
    [[nodiscard]] static KeyLockState query();

public slots:
    void refresh();

private:
    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
    QTimer* timer_;
};
