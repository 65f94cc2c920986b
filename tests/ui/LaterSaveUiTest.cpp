// Saves of the later generation in the editor: which controls the form offers, edits of
// gold and of the end turn reaching exactly their bytes, and a save Marrow cannot walk
// to its end shown read-only, with Save disabled and Save As refused.

#include "CChildFrame.h"
#include "CDocManagerEx.h"
#include "CMainFrame.h"
#include "FormTestSupport.h"
#include "FormUpDown.h"
#include "MarrowDocument.h"
#include "ShellTestSupport.h"
#include "support/LaterSaveBuilder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <set>

using marrow::test::ByteVector;
using marrow::test::LaterSavePlan;

using marrow::test::changedOffsets;

// Each slot builds its own save bytes and its own form or shell, so the tests share no state and
// can run in any order.
class LaterSaveUiTest : public QObject {
    Q_OBJECT

private slots:
    void offersWhatTheGenerationSupports();
    void namesInDoubleByteChinese();
    void goldAndEndTurnReachTheirBytes();
    void readOnlySaveIsShownNotSaved();
    void endTurnWithoutItsSecondCopyIsNotOffered();
};

void LaterSaveUiTest::offersWhatTheGenerationSupports()
{
    // An empty plan means the builder's defaults, and the numbers compared below come from them.
    // Changing a default there breaks these comparisons.
    FormFixture f(marrow::test::buildLaterSave({}));
    QVERIFY(f.loaded);
    const CMarrowView& form = f.form();
    QCOMPARE(listedNames(civList(form)), (QStringList{"Romans", "Greeks"}));
    QCOMPARE(editBox(form, 1004)->text(), QStringLiteral("3"));
    QCOMPARE(editBox(form, 1003)->text(), QStringLiteral("-3850"));
    QCOMPARE(editBox(form, 1006)->text(), QStringLiteral("540"));
    QCOMPARE(editBox(form, 1008)->text(), QStringLiteral("2050"));

    QVERIFY(checkBox(form, 1010)->isChecked());  // slot 1, the human mask's
    QVERIFY(!checkBox(form, 1010)->isEnabled());
    // Row 1 is Greeks. Selecting it must clear the check mark while the box stays disabled: the
    // form shows who is human here but does not let it be edited.
    clickListRow(civList(form), 1);
    QVERIFY(!checkBox(form, 1010)->isChecked());
    QVERIFY(!checkBox(form, 1010)->isEnabled());
    // A disabled control has to say why through its tooltip, here and for 1022 below.
    QVERIFY(!checkBox(form, 1010)->toolTip().isEmpty());
    QVERIFY(!checkBox(form, 1022)->isEnabled());
    QVERIFY(!checkBox(form, 1022)->toolTip().isEmpty());
    QVERIFY(editBox(form, 1012)->isEnabled());
    for (int victory : {1013, 1014, 1015, 1016, 1017})
        QVERIFY(checkBox(form, victory)->isEnabled());
    QVERIFY(form.findChild<QPushButton*>("button1019")->isEnabled());
}

void LaterSaveUiTest::namesInDoubleByteChinese()
{
    LaterSavePlan plan;
    // Two bytes make one character, so the four bytes of entry 1 must come out as two characters.
    // Entries 0 and 3 do not appear in the list, which holds entries 1 and 2.
    plan.rules.races = {"\xd2\xb0\xc2\xf9\xc8\xcb", "\xd6\xd0\xb9\xfa", "\xc2\xde\xc2\xed", "x"};
    FormFixture f(marrow::test::buildLaterSave(plan));
    QCOMPARE(listedNames(civList(f.form())), (QStringList{QString::fromUtf8("中国"), QString::fromUtf8("罗马")}));
}

void LaterSaveUiTest::goldAndEndTurnReachTheirBytes()
{
    const LaterSavePlan plan;
    const ByteVector original = marrow::test::buildLaterSave(plan);
    // Built from the same plan as the bytes. Offsets taken from another plan would point at the
    // wrong places.
    const marrow::test::LaterOffsets at = marrow::test::laterOffsets(plan);
    FormFixture f(original);

    clickListRow(civList(f.form()), 1);  // slot 2, gold 300
    retype(editBox(f.form(), 1012), QStringLiteral("1000"));
    QLineEdit* turn = editBox(f.form(), 1006);
    retype(turn, QStringLiteral("1000"));
    QTest::keyClick(turn, Qt::Key_Return);
    QVERIFY(f.prompter.texts().isEmpty());
    // The date follows the turn: 540 gave 2050, and 460 turns more give 2050 + 460 = 2510.
    QCOMPARE(editBox(f.form(), 1008)->text(), QStringLiteral("2510"));

    const ByteVector saved = f.save();
    // Edits overwrite in place. A changed length would shift later bytes and make the offset
    // comparison meaningless.
    QCOMPARE(saved.size(), original.size());
    // Gold 300 -> 1000 in the second treasury word (0x12C -> 0x3E8: two bytes); end turn
    // 540 -> 1000 in GAME and in the rules block's turn limit (0x21C -> 0x3E8: two each).
    const std::set<std::size_t> expected = {at.leadBodies[2] + 44, at.leadBodies[2] + 45, at.gameBody + 592,
                                            at.gameBody + 593,      at.turnLimit,          at.turnLimit + 1};
    // Set equality works both ways: a missing edit fails, and so does a stray changed byte
    // elsewhere.
    QCOMPARE(changedOffsets(original, saved), expected);

    // Out of this generation's range: refused with its own bounds.
    retype(turn, QStringLiteral("1001"));
    // One above the 1000 accepted earlier. The list compared next has exactly one entry because
    // the earlier edits raised no message.
    QTest::keyClick(turn, Qt::Key_Return);
    QCOMPARE(f.prompter.texts(), QStringList{"Please enter an integer between 1 and 1000."});
}

void LaterSaveUiTest::readOnlySaveIsShownNotSaved()
{
    ByteVector cut = marrow::test::buildLaterSave({});
    // Losing the last ten bytes leaves the front of the save readable, which is why box 1004 can
    // still show its value below.
    cut.resize(cut.size() - 10);
    {
        // The inner block destroys this form before the shell below opens the same bytes from
        // disk.
        FormFixture f(cut);
        QCOMPARE(editBox(f.form(), 1004)->text(), QStringLiteral("3"));
        for (int box : {1006, 1012})
            QVERIFY(!editBox(f.form(), box)->isEnabled());
        for (int check : {1010, 1013, 1014, 1015, 1016, 1017, 1022})
            QVERIFY(!checkBox(f.form(), check)->isEnabled());
        QVERIFY(!f.form().findChild<QPushButton*>("button1019")->isEnabled());
    }

    shelltest::Shell shell;
    shell.start();
    const QString path = shell.writeFile("cut.sav", cut);
    QVERIFY(shell.documents().OpenDocumentFile(path) != nullptr);
    QCOMPARE(shell.prompter.prompts.size(), 1);
    QVERIFY(shell.prompter.prompts.first().text.startsWith("Marrow cannot follow this save to its end, so it will not change it."));
    QVERIFY(!shell.frame().action(CMainFrame::Command::Save)->isEnabled());
    // Compared by its start because the full title may end in Qt's modified placeholder.
    QVERIFY(shell.frames().first()->windowTitle().startsWith("cut.sav (read-only)"));
    // Save As stays enabled, so the refusal has to come from the command itself, as the next steps
    // check.
    QVERIFY(shell.frame().action(CMainFrame::Command::SaveAs)->isEnabled());

    // This answer must stay unused. Were the dialog reached, it would supply a target, and the
    // checks on requests and on copy.sav would fail.
    shell.fileDialog.answers.push_back(shell.path("copy.sav"));
    QVERIFY(!shell.documents().OnFileSaveAs(*shell.activeDocument()));
    QCOMPARE(shell.prompter.prompts.last().text, shell.prompter.prompts.first().text);
    QVERIFY(shell.fileDialog.requests.isEmpty());
    QVERIFY(!QFile::exists(shell.path("copy.sav")));
    // The refused save must also leave the opened file byte for byte as it was.
    QCOMPARE(shelltest::fileBytes(path), QByteArray(reinterpret_cast<const char*>(cut.data()), static_cast<qsizetype>(cut.size())));
}

void LaterSaveUiTest::endTurnWithoutItsSecondCopyIsNotOffered()
{
    const LaterSavePlan plan;
    ByteVector bytes = marrow::test::buildLaterSave(plan);
    // The rules GAME record's calendar word count: the turn limit cannot be located.
    const std::size_t count = marrow::test::laterOffsets(plan).turnLimit - 44 - 12
        - 4 * static_cast<std::size_t>(plan.rules.calendarWords) + 8;
    // Sets the count's highest byte, giving at least 0x7F000000 or 2130706432 words, far more than
    // the file holds.
    bytes[count + 3] = 0x7F;
    FormFixture f(bytes);
    // The damage must cost the turn controls alone, not the loading of the save.
    QVERIFY(f.loaded);
    // The list type is spelled out because the two pointers have different types, and a plain
    // braced list could not deduce a common one.
    for (QWidget* control : std::initializer_list<QWidget*>{editBox(f.form(), 1006), f.form().findChild<FormUpDown*>("spin1007")}) {
        QVERIFY(!control->isEnabled());
        QVERIFY(control->toolTip().contains("second copy"));
    }
    QVERIFY(editBox(f.form(), 1003)->toolTip().contains("default calendar"));
    // Gold does not depend on the damaged record, so it stays editable.
    QVERIFY(editBox(f.form(), 1012)->isEnabled());
}

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(LaterSaveUiTest)
#include "LaterSaveUiTest.moc"
