#include "CChildFrame.h"

#include "CDocManagerEx.h"
#include "CMarrowView.h"
#include "ShellIcons.h"

#include <QCloseEvent>

CChildFrame::CChildFrame(CDocManagerEx& manager, MarrowDocument& document, Prompter& prompter, QWidget* parent)
    : QMdiSubWindow(parent)
    , manager_(manager)
    , document_(document)
    , view_(new CMarrowView(document, prompter, this))
{
    // No sizing border and no maximise box: the form does not grow.
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(shellicons::documentIcon());
    setWidget(view_);
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::fitToForm()
{
    adjustSize();
    setFixedSize(sizeHint());
}

void CChildFrame::closeWithoutAsking()
{
    settled_ = true;
    close();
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
