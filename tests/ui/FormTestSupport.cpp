/*
 * Builds a document from save bytes, opens forms on it, and drives their widgets with synthetic
 * mouse and key events. The plan constructor turns its plan into bytes and delegates to the other,
 * which reads them before any form is created. Every form shares the fixture's one document and
 * prompter. Widgets are found by object name, so a renamed control makes its lookup return null.
 */
#include "FormTestSupport.h"

#include "FormUpDown.h"
#include "savefile/MessageSink.h"
#include "support/DocTesting.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

FormFixture::FormFixture(const marrow::test::SavePlan& plan, int formCount)
    : FormFixture(marrow::test::buildSave(plan), formCount)
{
}

FormFixture::FormFixture(const marrow::test::ByteVector& save, int formCount)
{
    // Set before the read, so that no install folder is ever found through this finder, whatever
    // the machine has.
    doc().SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
    marrow::CollectingSink sink;
    // A read that succeeds but leaves a message in the sink still counts as not loaded.
    loaded = doc().ReadSaveFile(save, sink) && sink.messages.empty();
    doc().SetModifiedFlag(false);
    for (int i = 0; i < formCount; ++i)
        addForm();
}

CMarrowView& FormFixture::addForm()
{
    forms_.push_back(std::make_unique<CMarrowView>(document, prompter));
    CMarrowView& form = *forms_.back();
    form.OnInitialUpdate();
    form.show();
    return form;
}

bool FormFixture::commitAll()
{
    bool committed = true;
    // CommitForm stands left of &&, so the remaining forms still commit after one has refused.
    for (const auto& form : forms_)
        committed = form->CommitForm() == CMarrowView::CommitResult::Committed && committed;
    return committed;
}

marrow::test::ByteVector FormFixture::save()
{
    commitAll();
    auto bytes = marrow::test::writeSave(doc());
    document.setModified(false);
    return bytes;
}

QLineEdit* editBox(const CMarrowView& form, int id)
{
    return form.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

QCheckBox* checkBox(const CMarrowView& form, int id)
{
    return form.findChild<QCheckBox*>(QStringLiteral("check%1").arg(id));
}

QListWidget* civList(const CMarrowView& form)
{
    return form.findChild<QListWidget*>(QStringLiteral("list1009"));
}

FormUpDown* retirementSpin(const CMarrowView& form)
{
    return form.findChild<FormUpDown*>(QStringLiteral("spin1007"));
}

void clickCheckBox(QCheckBox* box)
{
    // Click where the style says a click counts, not just anywhere in the rectangle.
    QStyleOptionButton option;
    // initFrom does not copy the text, which the style needs to size the click area.
    option.initFrom(box);
    option.text = box->text();
    const QRect clickRect = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, clickRect.center());
}

void clickListRow(QListWidget* list, int row)
{
    // The rectangle is in viewport coordinates, hence the click on the viewport.
    const QRect itemRect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemRect.center());
}

void clickSpinArrow(FormUpDown* spin, int delta)
{
    // Only the sign counts: 5 clicks "up" once, 0 clicks "down".
    auto* arrow = spin->findChild<QToolButton*>(delta > 0 ? QStringLiteral("up") : QStringLiteral("down"));
    QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
}

void retype(QLineEdit* box, const QString& text)
{
    // Selects everything so the first typed key replaces it; an empty text types nothing and
    // leaves the old content.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

QStringList listedNames(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names.append(list->item(row)->text());
    return names;
}

void processPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
