#pragma once
// A child window of the main window: one form on one document. It cannot be resized;
// it fits its form, which has a fixed size, except while maximized in the area.

#include <QMdiSubWindow>

class CDocManagerEx;
class CMarrowView;
class MarrowDocument;
class Prompter;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CChildFrame(CDocManagerEx& manager, MarrowDocument& document, Prompter& prompter, QWidget* parent);
    ~CChildFrame() override;

    [[nodiscard]] CMarrowView& view() const noexcept { return *view_; }
    [[nodiscard]] MarrowDocument& document() const noexcept { return document_; }

    // Sizes the frame around its form and keeps it at that size.
    void fitToForm();
    // Closes without asking about saving: the document manager has settled that.
    void closeWithoutAsking();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CDocManagerEx& manager_;
    MarrowDocument& document_;
    CMarrowView* view_;
    QSize formSize_;
    bool settled_ = false;
};
