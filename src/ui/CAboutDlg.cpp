/*
 * Lays out a small dialog on one grid, with the icon on the left, two texts in the middle and, on
 * the right, a button that closes the dialog as accepted.
 */
#include "CAboutDlg.h"

#include "ShellIcons.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Marrow"));
    setWindowIcon(shellicons::applicationIcon());

    auto* icon = new QLabel(this);
    icon->setPixmap(shellicons::applicationIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* version = new QLabel(QStringLiteral("Marrow Version 2.00"), this);
    auto* rights = new QLabel(QStringLiteral("Copyright \u00A9 2026 Tallowmere\nAll rights reserved."), this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    // The icon spans rows 0 and 1, beside both texts. Spare width goes to column 1, which is never
    // narrower than 200 pixels.
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(version, 0, 1);
    layout->addWidget(rights, 1, 1, Qt::AlignTop);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    layout->setColumnStretch(1, 1);
    layout->setColumnMinimumWidth(1, 200);
    // A fixed box, as small as its contents allow.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
