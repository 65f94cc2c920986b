#include "CChildFrame.h"

#include "CDocManagerEx.h"
#include "CMarrowView.h"
#include "ShellIcons.h"

#include <QCloseEvent>
#include <QEvent>

CChildFrame::CChildFrame(CDocManagerEx& manager, MarrowDocument& document, Prompter& prompter, QWidget* parent)
    : QMdiSubWindow(parent)
    , manager_(manager)
    , document_(document)
    , view_(new CMarrowView(document, prompter, this))
{
    // No sizing border: the form does not grow. Maximising still fills the area.
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(shellicons::documentIcon());
    setWidget(view_);
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::fitToForm()
{
    // Added while the active window is maximised, the area has maximised this one too:
    // it keeps filling the area, and takes the form's size when restored.
    if (isMaximized()) {
        formSize_ = sizeHint();
        return;
    }
    adjustSize();
    formSize_ = sizeHint();
    setFixedSize(formSize_);
}

void CChildFrame::closeWithoutAsking()
{
    settled_ = true;
    close();
}

void CChildFrame::changeEvent(QEvent* event)
{
    // The fixed size would keep a maximized window at the form's size: it is lifted while
    // the window is maximized and put back when the window is restored.
    const bool stateChange = event->type() == QEvent::WindowStateChange && formSize_.isValid();
    if (stateChange && isMaximized()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    QMdiSubWindow::changeEvent(event);
    // (An active sub-window carries Qt::WindowActive in its state besides.)
    if (stateChange && (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0)
        setFixedSize(formSize_);
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    // Ask before the base class closes the form: a refusal must leave the form as it was.
    if (!settled_ && !manager_.canCloseFrame(*this)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted())
        manager_.frameClosed(*this);
}
