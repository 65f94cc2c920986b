/*
 * Keeps a number in a range and in step with an edit box. Arrow buttons and the arrow keys caught
 * by the event filter both end in stepBy, which works out the new position and writes it to the
 * buddy. Call setRange before setPosition: with the initial range of 0 to 100, setPosition(500)
 * ends at 100.
 */
#include "FormUpDown.h"

#include "FormIntegerText.h"
#include "document/FormModel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

FormUpDown::FormUpDown(QWidget* parent)
    : QWidget(parent)
    , up_(new QToolButton(this))
    , down_(new QToolButton(this))
{
    setFocusPolicy(Qt::NoFocus);
    for (QToolButton* button : {up_, down_}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void FormUpDown::setBuddy(QLineEdit* buddy)
{
    if (buddy_ != nullptr)
        buddy_->removeEventFilter(this);
    buddy_ = buddy;
    if (buddy_ != nullptr)
        buddy_->installEventFilter(this);
}

void FormUpDown::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    // The buddy's text is not rewritten here, only position_.
    position_ = std::clamp(position_, minimum_, maximum_);
}

void FormUpDown::setPosition(int position)
{
    position_ = std::clamp(position, minimum_, maximum_);
    showPositionInBuddy();
}

void FormUpDown::stepBy(int delta)
{
    // position_ is the fallback for when there is no buddy or its text is no number.
    int start = position_;
    if (buddy_ != nullptr) {
        if (const auto typed = parseFormInteger(buddy_->text()))
            start = *typed;
    }
    // start is already read, so a listener that rewrites the buddy does not move this step.
    emit aboutToStep(delta);
    position_ = marrow::wrappedStep(start, delta, minimum_, maximum_);
    showPositionInBuddy();
}

bool FormUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            stepBy(key->key() == Qt::Key_Up ? 1 : -1);
            // Keeps the arrow key from the edit box.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormUpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A height of 21 gives 10 above and 11 below.
    const int upperHeight = height() / 2;
    up_->setGeometry(0, 0, width(), upperHeight);
    down_->setGeometry(0, upperHeight, width(), height() - upperHeight);
}

void FormUpDown::showPositionInBuddy()
{
    if (buddy_ != nullptr)
        buddy_->setText(QString::number(position_));
}
