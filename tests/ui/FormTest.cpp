// The editor form driven through its real widgets: what it lists and shows, how typed
// values and clicks reach the records, when the document counts as modified, and what
// a commit writes into the save.

#include "FormTestSupport.h"
#include "FormUpDown.h"
#include "savefile/MessageSink.h"
#include "document/SaveDocument.h"
#include "support/DocTesting.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using marrow::test::ByteVector;
using marrow::test::SavePlan;

namespace {

const QString kNotAnInteger = QStringLiteral("Please enter an integer.");
const QString kGoldOutOfRange = QStringLiteral("Please enter an integer between 0 and 99999999.");
// In binary this is 01011: values 1, 2 and 8 are set, while 4 (Diplomatic) and 16 (Cultural) are
// clear. Tests derive the expected flags from it by XOR or OR instead of repeating a literal.
constexpr std::uint32_t kStandardVictoryBits = 0x0B;  // Domination, Space Race, Conquest

// The standard save: live slots 0 to 7, slot s with race s and gold 110 * s, slot 1
// the human player's. List position p shows slot p + 1.
SavePlan standard()
{
    return marrow::test::standardSave();
}

// Reads written bytes into a fresh document, so that an expectation is checked against the file
// and not against the records the form is working on. Messages from the load go into a local sink
// and are dropped with it, so a load problem shows up through the values that the caller compares.
std::unique_ptr<marrow::CMarrowDoc> reload(const ByteVector& bytes)
{
    marrow::CollectingSink sink;
    return marrow::test::loadSave(bytes, sink);
}

struct Civ {
    std::int32_t race;
    std::int32_t gold;
};

// Copies race and gold out of the record, so the result outlives the document; tests rely on this
// when they pass a temporary such as *reload(saved). The slot number must lie within LeadSlots,
// since at() throws otherwise, and the slot must hold a record, since its pointer is dereferenced
// unchecked.
Civ civInSlot(const marrow::CMarrowDoc& doc, int slot)
{
    const marrow::CLEAD& lead = *doc.Early().LeadSlots.at(static_cast<std::size_t>(slot));
    return {lead.GetRaceIndex(), lead.GetTreasury()};
}

// Seconds are widened to 64 bits before the multiplication, and the sum is cut to 32 bits last.
// For 5 s and 250000000 ns the result is 5250. The cut value wraps after about 49.7 days of
// uptime, so two readings may be compared by unsigned difference but not by size.
std::uint32_t millisecondsSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u
                                      + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

} // namespace

// Drives the form through key and mouse events and compares what it shows with the records and
// with the saved bytes. Qt Test runs each private slot as a test; a slot ending in _data supplies
// the rows for the one named without that ending, which then runs once per row. Each test builds
// its own document and form, so no state passes between tests and their order does not matter.
// Typed text stays pending in its box until Enter, a change of selection or a commit takes it, and
// many tests turn on that difference.
class FormTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheLiveCivilisations();
    void longRaceNameIsCut();
    void goldTyping_data();
    void goldTyping();
    void refusedGoldKeepsTheGoldFromBeforeTheEdit_data();
    void refusedGoldKeepsTheGoldFromBeforeTheEdit();
    void switchingCivilisationsKeepsEachOnesGold();
    void victoryBoxes_data();
    void victoryBoxes();
    void multiClickedTwiceMarksModified();
    void retirementSpin_data();
    void retirementSpin();
    void retirementOutsideSpinRange_data();
    void retirementOutsideSpinRange();
    void retirementTurnBoxIsRead_data();
    void retirementTurnBoxIsRead();
    void typedRetirementTurn_data();
    void typedRetirementTurn();
    void goldFromTheFileOutsideTheRange();
    void playerChoiceAsTheCommandLineMakesIt_data();
    void playerChoiceAsTheCommandLineMakesIt();
    void changeSeedTakesMillisecondsSinceBoot();
    void choosingTheFirstPlayerAgainExchangesNothing();
    void exchangeHappensOnceAcrossSaves();
    void firstLiveSlotNotZeroExchangesNothing();
    void fewerThanTwoLiveCivilisations_data();
    void fewerThanTwoLiveCivilisations();
    void twoFormsShareTheRows();
    void twoViewsShowTheSameValues_data();
    void twoViewsShowTheSameValues();
    void editsInTwoViewsBothReachTheFile();
    void endTurnWarning_data();
    void endTurnWarning();
    void everyControlExplainsItself();
    void tabOrderFollowsTheTemplate();
    void endToEndEditAndSave();
};

// Checks the state right after loading, before any input. Later tests build on these values:
// position 0 selected, gold 110, and a retirement turn that follows from the year 2050.
void FormTest::listsTheLiveCivilisations()
{
    FormFixture f(standard());
    QVERIFY(f.loaded);
    const CMarrowView& form = f.form();

    // Eight slots are live but seven names are listed: the first live slot is left out, so the
    // list begins with slot 1.
    QCOMPARE(listedNames(civList(form)),
             QStringList({"Romans", "Greeks", "Egyptians", "Babylonians", "Germans", "Russians", "Chinese"}));
    QCOMPARE(civList(form)->currentRow(), 0);
    // Qt keeps the current row and the selected items apart, so a list can have a current row that
    // is not highlighted. Both are checked.
    QVERIFY(civList(form)->item(0)->isSelected());
    QVERIFY(checkBox(form, 1010)->isChecked());
    // The box of the present player is ticked and disabled. The player is changed by ticking the
    // box of another civilisation, never by unticking this one.
    QVERIFY(!checkBox(form, 1010)->isEnabled());
    QCOMPARE(editBox(form, 1012)->text(), QStringLiteral("110"));

    QCOMPARE(editBox(form, 1004)->text(), QStringLiteral("120"));
    QCOMPARE(editBox(form, 1003)->text(), QStringLiteral("450"));
    QCOMPARE(editBox(form, 1006)->text(), QString::number(f.doc().YearToTurn(2050)));
    QCOMPARE(editBox(form, 1008)->text(), QStringLiteral("2050"));
    QCOMPARE(checkBox(form, 1013)->isChecked(), true);   // Domination
    QCOMPARE(checkBox(form, 1014)->isChecked(), false);  // Diplomatic
    QCOMPARE(checkBox(form, 1015)->isChecked(), false);  // Cultural
    QCOMPARE(checkBox(form, 1016)->isChecked(), true);   // Space Race
    QCOMPARE(checkBox(form, 1017)->isChecked(), true);   // Conquest
    QCOMPARE(checkBox(form, 1022)->isChecked(), false);  // Multi
    // Filling the form is not an edit.
    QVERIFY(!f.document.isModified());
    QVERIFY(f.prompter.prompts.isEmpty());
}

void FormTest::longRaceNameIsCut()
{
    SavePlan plan = standard();
    const std::string longName = "Abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI";
    QCOMPARE(longName.size(), std::size_t(45));
    // Slot 2 has race 2 and stands at list position 1, which is why the name set here is read back
    // from item 1. Of its 45 characters the first 39 are shown.
    plan.rules.races[2] = longName;
    FormFixture f(plan);

    QCOMPARE(civList(f.form())->item(1)->text(), QString::fromStdString(longName.substr(0, 39)));
}

// Each step is a word that goldTyping turns into one key action, or into a run of keys for
// "type:". The expected gold is the value in the form's rows after the last step and before any
// commit.
void FormTest::goldTyping_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("expectedGold");
    QTest::addColumn<QStringList>("expectedMessages");
    QTest::addColumn<bool>("expectedModified");

    QTest::newRow("typed and entered") << QStringList{"selectAll", "type:500", "enter"} << 500 << QStringList{} << true;
    // Nothing is taken while typing: 110 -> 11 -> 110 is no change.
    QTest::newRow("back to the old value") << QStringList{"backspace", "type:0", "enter"} << 110 << QStringList{} << false;
    // The form's rows still hold 110 here although the box shows 500. The commit at the end of
    // goldTyping then takes the 500, which is why that test picks its expected saved value by the
    // last step.
    QTest::newRow("typed, not yet taken") << QStringList{"selectAll", "type:500"} << 110 << QStringList{} << false;
    QTest::newRow("emptied") << QStringList{"selectAll", "delete", "enter"} << 110 << QStringList{kGoldOutOfRange}
                             << false;
    // 100000000 is one above the highest gold of 99999999. It arrives as one event, so this row
    // covers a text that never passed through a shorter, valid state.
    QTest::newRow("nine digits at once")
        << QStringList{"selectAll", "insert:100000000", "enter"} << 110 << QStringList{kGoldOutOfRange} << false;
    // The eight digits typed before the ninth are no value the player meant.
    QTest::newRow("nine digits typed")
        << QStringList{"selectAll", "type:123456789", "enter"} << 110 << QStringList{kGoldOutOfRange} << false;
    // The x is dropped and the 5 is appended to 110, which gives 1105. This also shows that the
    // cursor starts at the end of the text.
    QTest::newRow("letters are not taken") << QStringList{"type:x5", "enter"} << 1105 << QStringList{} << true;
}

void FormTest::goldTyping()
{
    QFETCH(QStringList, steps);
    QFETCH(int, expectedGold);
    QFETCH(QStringList, expectedMessages);
    QFETCH(bool, expectedModified);

    FormFixture f(standard());
    QLineEdit* gold = editBox(f.form(), 1012);
    // The steps go to the gold box in the order given. A step that matches no branch does nothing,
    // so a new row must use these words exactly.
    for (const QString& step : steps) {
        if (step == "selectAll")
            QTest::keyClick(gold, Qt::Key_A, Qt::ControlModifier);
        else if (step == "backspace")
            QTest::keyClick(gold, Qt::Key_Backspace);
        else if (step == "delete")
            QTest::keyClick(gold, Qt::Key_Delete);
        else if (step == "enter")
            QTest::keyClick(gold, Qt::Key_Return);
        else if (step.startsWith("type:"))
            QTest::keyClicks(gold, step.mid(5));
        else if (step.startsWith("insert:"))  // one key event with the whole text, as an input method sends it
            QTest::sendKeyEvent(QTest::Click, gold, Qt::Key_unknown, step.mid(7), Qt::NoModifier);
    }

    QCOMPARE(f.prompter.texts(), expectedMessages);
    for (const uitest::Prompt& message : f.prompter.prompts) {
        QCOMPARE(message.caption, QStringLiteral("Marrow"));
        QCOMPARE(message.icon, QMessageBox::Warning);
    }
    if (!expectedMessages.isEmpty()) {
        // The box shows the gold from before the edit, selected for typing again.
        QCOMPARE(gold->text(), QStringLiteral("110"));
        // The form's own focusWidget() is asked and not the application's, because it also gives
        // the answer when the window is not the active one.
        QCOMPARE(f.form().focusWidget(), gold);
        QCOMPARE(gold->selectedText(), gold->text());
    }
    QCOMPARE(f.document.isModified(), expectedModified);
    QCOMPARE(f.document.form().civilisations().at(0).gold, expectedGold);

    // A save takes what the box shows.
    QVERIFY(f.commitAll());
    const std::int32_t saved = civInSlot(f.doc(), 1).gold;
    // After "enter" the value was taken or refused before the commit, so the save holds
    // expectedGold. Without it the commit takes the pending text: for "selectAll", "type:500" the
    // rows said 110 and the save holds 500.
    QCOMPARE(saved, steps.last() == "enter" ? expectedGold : gold->text().toInt());
    // Slot 2 keeps its 220, so the edit reached the selected civilisation alone. The message list
    // is compared again afterwards because the commit must not repeat a refusal or add one.
    QCOMPARE(civInSlot(f.doc(), 2).gold, 220);
    QCOMPARE(f.prompter.texts(), expectedMessages);
}

void FormTest::refusedGoldKeepsTheGoldFromBeforeTheEdit_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("another civilisation chosen") << "choose";
    QTest::newRow("saved") << "save";
}

// 123456789 typed over 110: refused when taken, and the civilisation keeps 110 in the
// form, in the records and in the file.
void FormTest::refusedGoldKeepsTheGoldFromBeforeTheEdit()
{
    QFETCH(QString, then);
    const ByteVector original = marrow::test::buildSave(standard());
    FormFixture f(original);
    QLineEdit* gold = editBox(f.form(), 1012);
    // Enter is not pressed, so the refusal has to come from the action that follows: the click on
    // another row, or the commit.
    retype(gold, "123456789");

    if (then == "choose") {
        // The click makes the form take the pending text for the row being left. The refused value
        // must neither hold the selection back nor end up with the civilisation chosen next, which
        // still shows its own 220.
        clickListRow(civList(f.form()), 1);
        QCOMPARE(civList(f.form())->currentRow(), 1);  // the selection moves on
        QCOMPARE(gold->text(), QStringLiteral("220"));
        clickListRow(civList(f.form()), 0);
        QCOMPARE(gold->text(), QStringLiteral("110"));
    } else {
        // A refusal makes commitAll return false. By then the box is back at 110, so the save
        // further down goes through without a second message.
        QVERIFY(!f.commitAll());  // nothing is written
        QCOMPARE(gold->text(), QStringLiteral("110"));
        QCOMPARE(f.form().focusWidget(), gold);
        QCOMPARE(gold->selectedText(), QStringLiteral("110"));
    }
    // Exactly one message for the whole sequence: going back to the first civilisation, or saving
    // after the refusal, must not report the same entry again.
    QCOMPARE(f.prompter.texts(), QStringList{kGoldOutOfRange});
    QCOMPARE(f.document.form().civilisations().at(0).gold, 110);
    QVERIFY(!f.document.isModified());
    const ByteVector saved = f.save();
    QVERIFY(saved == original);
    QCOMPARE(civInSlot(*reload(saved), 1).gold, 110);
}

// Mixes pending gold, a ticked victory box, changes of selection and a spin step, then checks that
// each value stayed with its owner. The gold box is shared by the listed civilisations, so its
// pending text has to be taken for the old row before the new row's gold is shown.
void FormTest::switchingCivilisationsKeepsEachOnesGold()
{
    FormFixture f(standard());
    const CMarrowView& form = f.form();
    QLineEdit* gold = editBox(form, 1012);
    QCheckBox* player = checkBox(form, 1010);
    QCheckBox* cultural = checkBox(form, 1015);

    retype(gold, "555");
    clickCheckBox(cultural);
    // Position 2 is slot 3, hence gold 330. The 555 typed for slot 1 has not been confirmed with
    // Enter, so this click is what takes it.
    clickListRow(civList(form), 2);
    QCOMPARE(gold->text(), QStringLiteral("330"));
    QVERIFY(!player->isChecked());
    QVERIFY(player->isEnabled());
    retype(gold, "777");

    clickListRow(civList(form), 0);
    QCOMPARE(gold->text(), QStringLiteral("555"));
    QVERIFY(player->isChecked());
    QVERIFY(!player->isEnabled());
    clickListRow(civList(form), 2);
    QCOMPARE(gold->text(), QStringLiteral("777"));

    // Ctrl+click cannot leave the list without a selected civilisation.
    QListWidget* list = civList(form);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(list->item(2)).center());
    QVERIFY(list->item(2)->isSelected());
    QCOMPARE(gold->text(), QStringLiteral("777"));

    // Neither the selection nor a spin step rewrites a box the user set.
    QTest::keyClick(editBox(form, 1006), Qt::Key_Up);
    // Running the posted events lets work queued by the key press finish before the check. Tests
    // that step the spin do the same.
    processPostedEvents();
    QVERIFY(cultural->isChecked());

    // The 777 in the box was typed without Enter and has already survived a change of row. The
    // commit must leave both amounts in their own slots, 1 and 3.
    f.commitAll();
    QCOMPARE(civInSlot(f.doc(), 1).gold, 555);
    QCOMPARE(civInSlot(f.doc(), 3).gold, 777);
    QVERIFY(f.doc().GetVictoryFlags() & 16);
    QVERIFY(f.prompter.prompts.isEmpty());
}

// The bit values do not follow the order of the boxes: Space Race is 2 although it is the fourth
// box. The pairs are therefore spelled out instead of being computed from the id.
void FormTest::victoryBoxes_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<uint>("bit");

    QTest::newRow("Domination") << 1013 << 1u;
    QTest::newRow("Diplomatic") << 1014 << 4u;
    QTest::newRow("Cultural") << 1015 << 16u;
    QTest::newRow("Space Race") << 1016 << 2u;
    QTest::newRow("Conquest") << 1017 << 8u;
}

void FormTest::victoryBoxes()
{
    QFETCH(int, id);
    QFETCH(uint, bit);

    FormFixture f(standard());
    QCheckBox* box = checkBox(f.form(), id);

    // Toggled and toggled back: no trace.
    clickCheckBox(box);
    clickCheckBox(box);
    QVERIFY(!f.document.isModified());
    QVERIFY(!f.doc().CanUndo());
    QCOMPARE(f.doc().GetVictoryFlags(), kStandardVictoryBits);

    // A change that stands counts at once: closing the window cannot lose it.
    clickCheckBox(box);
    QVERIFY(f.document.isModified());
    // XOR covers both directions. Domination starts ticked, so 0x0B becomes 0x0A; Cultural starts
    // unticked, so 0x0B becomes 0x1B.
    QCOMPARE(f.doc().GetVictoryFlags(), kStandardVictoryBits ^ bit);
}

// Differs from the victory boxes on purpose of the check: there two clicks leave the document
// unmodified, here it stays modified although IsMulti() is back to false.
void FormTest::multiClickedTwiceMarksModified()
{
    FormFixture f(standard());
    QCheckBox* multi = checkBox(f.form(), 1022);

    clickCheckBox(multi);
    QVERIFY(f.doc().IsMulti());
    clickCheckBox(multi);
    QVERIFY(!f.doc().IsMulti());
    QVERIFY(f.document.isModified());
}

void FormTest::retirementSpin_data()
{
    QTest::addColumn<int>("startTurn");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expectedTurn");

    // The turn runs from 0 to 2500 and wraps at both ends. The null QString in the typed column
    // means that nothing is typed before the step.
    QTest::newRow("up key from 2500 wraps to 0") << 2500 << QString() << "key up" << 0;
    QTest::newRow("down key from 0 wraps to 2500") << 0 << QString() << "key down" << 2500;
    QTest::newRow("up arrow clicked") << 10 << QString() << "click up" << 11;
    QTest::newRow("down arrow clicked at 0") << 0 << QString() << "click down" << 2500;
    // The step starts from the text in the box, so the result is 101 and not 11. In the next row
    // the text is no number and the step starts from the stored turn, 10, which gives 9.
    QTest::newRow("typed turn is where the step starts") << 10 << "100" << "key up" << 101;
    QTest::newRow("typed text that is no number") << 10 << "abc" << "key down" << 9;
}

void FormTest::retirementSpin()
{
    QFETCH(int, startTurn);
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(int, expectedTurn);

    SavePlan plan = standard();
    // The save holds a year and the rows name turns, so the start turn is converted with the
    // plan's own start year.
    plan.retirementYear = marrow::TurnToYear(plan.startYear, startTurn);
    FormFixture f(plan);
    const CMarrowView& form = f.form();
    QLineEdit* turn = editBox(form, 1006);
    QCOMPARE(turn->text(), QString::number(startTurn));

    // isNull() and not isEmpty(): a null string marks a row without typing, while an empty one
    // would still be a text to enter.
    if (!typed.isNull()) {
        retype(turn, typed);
        // Typing alone changes nothing.
        QCOMPARE(f.doc().Early().RetirementYear, plan.retirementYear);
        QVERIFY(!f.document.isModified());
    }
    // The arrow branch needs the leading :: because inside this class the plain name
    // retirementSpin means the test function itself and hides the helper.
    if (action == "key up")
        QTest::keyClick(turn, Qt::Key_Up);
    else if (action == "key down")
        QTest::keyClick(turn, Qt::Key_Down);
    else
        clickSpinArrow(::retirementSpin(form), action == "click up" ? 1 : -1);
    processPostedEvents();

    // One step has to reach three places: the turn box, the year box and the stored year. For turn
    // 0 the stored year must equal the start year exactly, with no offset by one.
    const std::int32_t expectedYear = f.doc().TurnToYear(expectedTurn);
    QCOMPARE(turn->text(), QString::number(expectedTurn));
    QCOMPARE(editBox(form, 1008)->text(), QString::number(expectedYear));
    QCOMPARE(f.doc().Early().RetirementYear, expectedYear);
    if (expectedTurn == 0)
        QCOMPARE(f.doc().Early().RetirementYear, plan.startYear);
    QVERIFY(f.document.isModified());
    QVERIFY(f.prompter.prompts.isEmpty());
}

void FormTest::retirementOutsideSpinRange_data()
{
    QTest::addColumn<int>("retirementYear");
    QTest::addColumn<int>("shownTurn");

    // The standard start year is -4000, so 5000 lies past turn 2500 and -5000 lies before turn 0.
    // The turn box shows the nearest end of its range, while the year box shows the year as
    // stored.
    QTest::newRow("beyond the last turn") << 5000 << 2500;
    QTest::newRow("before the start") << -5000 << 0;
}

void FormTest::retirementOutsideSpinRange()
{
    QFETCH(int, retirementYear);
    QFETCH(int, shownTurn);

    SavePlan plan = standard();
    plan.retirementYear = retirementYear;
    const ByteVector original = marrow::test::buildSave(plan);
    FormFixture f(original);

    QCOMPARE(editBox(f.form(), 1006)->text(), QString::number(shownTurn));
    QCOMPARE(editBox(f.form(), 1008)->text(), QString::number(retirementYear));
    // Without a step the year in the save stays what it was.
    QVERIFY(f.save() == original);
}

// Two refusals are told apart. "-7" and "99999999999" are integers outside the range, even though
// the second does not fit 32 bits, while "-0" and "1 2" do not count as integers at all. Blanks
// around the number and a plus sign are accepted.
void FormTest::retirementTurnBoxIsRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: accepted

    const QString outOfRange = QStringLiteral("Please enter an integer between 0 and 2500.");
    QTest::newRow("blanks around") << " 12 " << QString();
    QTest::newRow("plus sign") << "+5" << QString();
    QTest::newRow("leading zero") << "0" << QString();
    QTest::newRow("negative") << "-7" << outOfRange;
    QTest::newRow("beyond 32 bits") << "99999999999" << outOfRange;
    QTest::newRow("empty") << "" << kNotAnInteger;
    QTest::newRow("minus zero") << "-0" << kNotAnInteger;
    QTest::newRow("trailing letter") << "12a" << kNotAnInteger;
    QTest::newRow("only a sign") << "-" << kNotAnInteger;
    QTest::newRow("blank inside") << "1 2" << kNotAnInteger;
}

// Every read of the form checks the retirement turn box first; "Multi" shows the effect.
void FormTest::retirementTurnBoxIsRead()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    FormFixture f(standard());
    QLineEdit* turn = editBox(f.form(), 1006);
    QCheckBox* multi = checkBox(f.form(), 1022);
    retype(turn, text);
    // An empty text has no characters to type, so Delete is what removes the old one.
    if (text.isEmpty())
        QTest::keyClick(turn, Qt::Key_Delete);
    // This box accepts letters and signs as typed, unlike the gold box, which drops them. The
    // check makes sure that the row's text is really there before it is judged.
    QCOMPARE(turn->text(), text);

    clickCheckBox(multi);
    if (message.isEmpty()) {
        QVERIFY(f.prompter.prompts.isEmpty());
        QVERIFY(multi->isChecked());
        QVERIFY(f.doc().IsMulti());
        return;
    }
    QCOMPARE(f.prompter.texts(), QStringList{message});
    QCOMPARE(f.form().focusWidget(), turn);
    // The refused text stays in the box, selected so that typing replaces it. The gold box behaves
    // differently and goes back to its old value.
    QCOMPARE(turn->selectedText(), text);
    // The refused click leaves box and game alike.
    QVERIFY(!multi->isChecked());
    QVERIFY(!f.doc().IsMulti());
}

void FormTest::typedRetirementTurn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");  // Enter, or a save started while the box has the focus
    QTest::addColumn<int>("expectedTurn");
    QTest::addColumn<QString>("expectedMessage");

    QTest::newRow("Enter") << "1006" << "enter" << 1006 << QString();
    QTest::newRow("save from the box") << "1006" << "commit" << 1006 << QString();
    QTest::newRow("highest turn") << "2500" << "enter" << 2500 << QString();
    // Taking the turn that is already stored is accepted without a message and must not mark the
    // document as modified.
    QTest::newRow("same turn again") << "540" << "enter" << 540 << QString();
    QTest::newRow("beyond the range") << "2501" << "enter" << 540 << "Please enter an integer between 0 and 2500.";
    QTest::newRow("negative") << "-1" << "commit" << 540 << "Please enter an integer between 0 and 2500.";
    QTest::newRow("not a number") << "x" << "enter" << 540 << kNotAnInteger;
}

// A turn typed into the retirement box is stored, or refused with a message: never shown
// without reaching the file.
void FormTest::typedRetirementTurn()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(int, expectedTurn);
    QFETCH(QString, expectedMessage);

    FormFixture f(standard());  // retirement 2050: turn 540
    QLineEdit* turn = editBox(f.form(), 1006);
    retype(turn, typed);
    bool committed = true;
    if (how == "enter")
        QTest::keyClick(turn, Qt::Key_Return);
    else
        committed = f.commitAll();

    // 540 is the turn the save starts with. A refused entry and the same turn entered again both
    // leave it in place, so neither may count as a change.
    const bool changed = expectedTurn != 540;
    QCOMPARE(f.prompter.texts(), expectedMessage.isEmpty() ? QStringList{} : QStringList{expectedMessage});
    // A commit succeeds exactly when no message is expected. The Enter rows have no commit result,
    // so they skip this comparison.
    if (how == "commit")
        QCOMPARE(committed, expectedMessage.isEmpty());
    QCOMPARE(f.doc().Early().RetirementYear, f.doc().TurnToYear(expectedTurn));
    // The year box follows the stored turn and not the typed text: after "2501" is refused it
    // still shows the year of turn 540.
    QCOMPARE(editBox(f.form(), 1008)->text(), QString::number(f.doc().TurnToYear(expectedTurn)));
    QCOMPARE(f.document.isModified(), changed);
    if (!expectedMessage.isEmpty()) {
        QCOMPARE(f.form().focusWidget(), turn);
        QCOMPARE(turn->selectedText(), typed);
        return;
    }
    // The spin goes on from the stored turn.
    QCOMPARE(turn->text(), QString::number(expectedTurn));
    // From 1006 the step must lead to 1005. Had the box and the record drifted apart, the spin
    // would go on from the older turn.
    QTest::keyClick(turn, Qt::Key_Down);
    processPostedEvents();
    QCOMPARE(f.doc().Early().RetirementYear, f.doc().TurnToYear(expectedTurn - 1));
}

// A treasury outside the box's range, as a damaged or edited save may hold, is shown and
// kept while untouched, and can be replaced like any other value.
void FormTest::goldFromTheFileOutsideTheRange()
{
    SavePlan plan = standard();
    // A treasury is the sum of gold1 and gold2. Setting gold2 to -220 - gold1 therefore gives a
    // total of -220, whatever gold1 is.
    plan.leads[1].gold2 = -220 - plan.leads[1].gold1;
    const ByteVector original = marrow::test::buildSave(plan);
    FormFixture f(original);
    QLineEdit* gold = editBox(f.form(), 1012);
    QCOMPARE(gold->text(), QStringLiteral("-220"));

    // Untouched, it stops nothing and changes nothing.
    clickCheckBox(checkBox(f.form(), 1022));
    // Two clicks on "Multi" make the form read its boxes twice, which would reveal a check of the
    // untouched gold. They also leave the modified mark set, as multiClickedTwiceMarksModified
    // shows, and the save that follows clears it for the later check.
    clickCheckBox(checkBox(f.form(), 1022));
    QVERIFY(f.prompter.prompts.isEmpty());
    QVERIFY(f.save() == original);

    // Deleting a digit gives a value that is refused, and the document stays unmodified.
    gold->end(false);
    QTest::keyClick(gold, Qt::Key_Backspace);
    QCOMPARE(gold->text(), QStringLiteral("-22"));
    QTest::keyClick(gold, Qt::Key_Return);
    QCOMPARE(f.prompter.texts(), QStringList{kGoldOutOfRange});
    QCOMPARE(gold->text(), QStringLiteral("-220"));
    QVERIFY(!f.document.isModified());
    // The refusal brings back the value from before the edit even though that value is itself
    // outside the range.
    QCOMPARE(f.document.form().civilisations().at(0).gold, -220);

    retype(gold, "5");
    QTest::keyClick(gold, Qt::Key_Return);
    QCOMPARE(gold->text(), QStringLiteral("5"));
    QVERIFY(f.document.isModified());
    QCOMPARE(civInSlot(*reload(f.save()), 1).gold, 5);
}

void FormTest::playerChoiceAsTheCommandLineMakesIt_data()
{
    QTest::addColumn<bool>("slotZeroLive");
    QTest::addColumn<QList<int>>("clicks");  // list positions whose "Player" box is ticked, in order
    QTest::addColumn<int>("cliSlot");        // the same request to marrow-cli edit --player

    // Slot 0 live: list position p shows slot p + 1, and slot 1 is the player's.
    QTest::newRow("slot 0 live, unchanged") << true << QList<int>{} << 1;
    QTest::newRow("slot 0 live, changed") << true << QList<int>{2} << 3;
    QTest::newRow("slot 0 live, changed back") << true << QList<int>{2, 0} << 1;
    // Slot 0 dead: slot 1 is the first live one and not listed; position p shows slot
    // p + 2, and the form shows slot 2 as the player's.
    QTest::newRow("slot 0 dead, unchanged") << false << QList<int>{} << 2;
    QTest::newRow("slot 0 dead, changed") << false << QList<int>{2} << 4;
    QTest::newRow("slot 0 dead, changed back") << false << QList<int>{2, 0} << 2;
}

// The form and the command line follow one rule: the chosen civilisation moves into slot
// 1, and nothing moves unless another civilisation was chosen.
void FormTest::playerChoiceAsTheCommandLineMakesIt()
{
    QFETCH(bool, slotZeroLive);
    QFETCH(QList<int>, clicks);
    QFETCH(int, cliSlot);

    SavePlan plan = standard();
    // Slots 0 to 4 are enough, since 4 is the highest slot the rows name. Slot 0 is then live or
    // dead, which shifts the list by one position.
    plan.leads.resize(5);
    plan.leads[0].live = slotZeroLive;
    const ByteVector original = marrow::test::buildSave(plan);

    FormFixture f(original);
    // A tick applies to the selected row, so the row is clicked first. For the clicks 2, 0 the
    // second tick takes back the first, and no exchange may remain.
    for (int position : clicks) {
        clickListRow(civList(f.form()), position);
        clickCheckBox(checkBox(f.form(), 1010));
    }
    QVERIFY(f.commitAll());
    const ByteVector fromForm = marrow::test::writeSave(f.doc());

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.sav"));
    const QString out = dir.filePath(QStringLiteral("out.sav"));
    marrow::test::writeFile(in.toStdString(), original);
    QProcess cli;
    // The command line gets the same original bytes, not the form's output, so the two results are
    // reached independently. The exit code is checked before its output file is read.
    cli.start(QString::fromUtf8(MARROW_CLI_PATH), {"edit", in, "-o", out, "--player", QString::number(cliSlot)});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const ByteVector fromCli = marrow::test::readFile(out.toStdString());

    QVERIFY(fromForm == fromCli);
    // The player the form shows at the start is slot 1, or slot 2 when slot 0 is dead. Naming that
    // slot again is no change, and the file must stay identical.
    const bool exchanged = cliSlot != (slotZeroLive ? 1 : 2);
    QCOMPARE(fromForm == original, !exchanged);
    // In the standard save slot s has race s. After an exchange the race found in slot 1 is
    // therefore the number of the slot that was chosen, for example 3.
    if (exchanged)
        QCOMPARE(civInSlot(*reload(fromCli), 1).race, cliSlot);

    // marrow-cli info names as the human player's the slot the form shows as such.
    FormFixture reopened(fromCli);
    const auto& civs = reopened.document.form().civilisations();
    const auto shown = std::find_if(civs.begin(), civs.end(), [](const marrow::FormCiv& civ) { return civ.isPlayer; });
    // Has to come before shown is dereferenced: with no civilisation marked as the player the
    // search returns end().
    QVERIFY(shown != civs.end());
    QProcess info;
    info.start(QString::fromUtf8(MARROW_CLI_PATH), {"info", out});
    QVERIFY(info.waitForFinished(60000));
    QCOMPARE(QJsonDocument::fromJson(info.readAllStandardOutput()).object().value("human").toInt(), shown->slot);
}

void FormTest::changeSeedTakesMillisecondsSinceBoot()
{
    FormFixture f(standard());
    auto* button = f.form().findChild<QPushButton*>(QStringLiteral("button1019"));

    const std::uint32_t before = millisecondsSinceBoot();
    QTest::mouseClick(button, Qt::LeftButton);
    const std::uint32_t after = millisecondsSinceBoot();

    const std::uint32_t seed = f.doc().Early().Game.GetRandomSeed();
    // The unsigned differences stay right even if the counter wraps between the readings. With
    // before at 4294967294, seed at 1 and after at 3 they are 3 and 5, so the seed counts as
    // inside the interval.
    QVERIFY2(seed - before <= after - before, qPrintable(QStringLiteral("seed %1 not in [%2, %3]").arg(seed).arg(before).arg(after)));
    QVERIFY(f.document.isModified());
}

void FormTest::choosingTheFirstPlayerAgainExchangesNothing()
{
    const ByteVector original = marrow::test::buildSave(standard());
    FormFixture f(original);
    const CMarrowView& form = f.form();
    QCheckBox* player = checkBox(form, 1010);

    // The choice goes to position 2 and then back to position 0. The first box must become free
    // again in between, or the player could not return to it.
    clickListRow(civList(form), 2);
    clickCheckBox(player);
    QVERIFY(player->isChecked());
    QVERIFY(!player->isEnabled());
    clickListRow(civList(form), 0);
    QVERIFY(!player->isChecked());
    QVERIFY(player->isEnabled());
    clickCheckBox(player);
    // Returning to the first player cancels the choice, so the document is unmodified even before
    // the commit. The comparison of bytes then shows that the commit moved nothing.
    QVERIFY(!f.document.isModified());

    f.commitAll();
    QVERIFY(!f.document.isModified());
    QVERIFY(marrow::test::writeSave(f.doc()) == original);
}

// The choice of a player must be used up by the first save. If the second save applied it again,
// slots 1 and 3 would change places once more and the first player would be back in slot 1.
void FormTest::exchangeHappensOnceAcrossSaves()
{
    FormFixture f(standard());
    const CMarrowView& form = f.form();

    // The choice alone is enough for the save to carry it.
    clickListRow(civList(form), 2);  // Egyptians, slot 3
    clickCheckBox(checkBox(form, 1010));
    const auto first = reload(f.save());
    QCOMPARE(civInSlot(*first, 1).race, 3);
    // Gold travels with its civilisation: 330 moves from slot 3 to slot 1, and 110 goes the other
    // way.
    QCOMPARE(civInSlot(*first, 1).gold, 330);
    QCOMPARE(civInSlot(*first, 3).race, 1);
    QCOMPARE(civInSlot(*first, 3).gold, 110);

    // The selection is still on position 2, because the exchange changes slots but not the order
    // of the list. The 777 therefore belongs to the civilisation that is now in slot 1.
    retype(editBox(form, 1012), "777");
    clickListRow(civList(form), 0);  // Romans, now in slot 3
    retype(editBox(form, 1012), "222");
    const auto second = reload(f.save());
    QCOMPARE(civInSlot(*second, 1).race, 3);
    QCOMPARE(civInSlot(*second, 1).gold, 777);
    QCOMPARE(civInSlot(*second, 3).race, 1);
    QCOMPARE(civInSlot(*second, 3).gold, 222);
    QCOMPARE(civInSlot(*second, 2).race, 2);
    QCOMPARE(civInSlot(*second, 2).gold, 220);
    QVERIFY(f.prompter.prompts.isEmpty());
}

// With slot 0 empty the list's first civilisation is slot 2's, not the human player's
// slot 1: a gold edit alone must not move any civilisation.
void FormTest::firstLiveSlotNotZeroExchangesNothing()
{
    SavePlan plan = standard();
    // Slots 0 to 3 remain. With slot 0 dead, slot 1 is the first live one and is left out of the
    // list, so the list starts with slot 2.
    plan.leads.resize(4);
    plan.leads[0].live = false;
    FormFixture f(plan);
    const CMarrowView& form = f.form();
    QCOMPARE(listedNames(civList(form)), QStringList({"Greeks", "Egyptians"}));

    retype(editBox(form, 1012), "300");
    SavePlan expected = plan;
    // Gold is a sum of two parts and the edit goes into gold2: 80 more turns 220 into 300. The
    // expected save is built from the plan, so comparing bytes also catches a moved civilisation.
    expected.leads[2].gold2 += 300 - 220;
    QVERIFY(f.save() == marrow::test::buildSave(expected));
}

// A dead slot of -1 means that none is marked dead. One live civilisation gives the same empty
// list as none, because the first live one is not listed.
void FormTest::fewerThanTwoLiveCivilisations_data()
{
    QTest::addColumn<int>("leadCount");
    QTest::addColumn<int>("deadSlot");

    QTest::newRow("no civilisation") << 0 << -1;
    QTest::newRow("one civilisation") << 1 << -1;
    QTest::newRow("one live, one dead") << 2 << 1;
}

void FormTest::fewerThanTwoLiveCivilisations()
{
    QFETCH(int, leadCount);
    QFETCH(int, deadSlot);

    SavePlan plan = standard();
    plan.leads.resize(static_cast<std::size_t>(leadCount));
    if (deadSlot >= 0)
        plan.leads[static_cast<std::size_t>(deadSlot)].live = false;
    FormFixture f(plan);
    QVERIFY(f.loaded);
    const CMarrowView& form = f.form();

    QCOMPARE(civList(form)->count(), 0);
    QVERIFY(!checkBox(form, 1010)->isChecked());
    QVERIFY(!checkBox(form, 1010)->isEnabled());
    QVERIFY(editBox(form, 1012)->text().isEmpty());
    QVERIFY(!editBox(form, 1012)->isEnabled());

    // The empty gold box is not mistaken for a wrong entry.
    clickCheckBox(checkBox(form, 1022));
    clickCheckBox(checkBox(form, 1013));
    SavePlan expected = plan;
    expected.game->multiWord |= 0x18;
    // Domination starts ticked, so the click clears bit 1. A ticked "Multi" shows in the file as
    // the bits 0x18 of its word. Both edits must reach the save although no civilisation can be
    // selected.
    expected.game->victoryWord ^= 1;
    QVERIFY(f.save() == marrow::test::buildSave(expected));
    QVERIFY(f.prompter.prompts.isEmpty());
}

// Two forms on one document keep their own selections but show the same rows. The test edits
// through each in turn, with a save between that exchanges two slots, and then opens a third form.
void FormTest::twoFormsShareTheRows()
{
    FormFixture f(standard(), 2);
    const CMarrowView& a = f.form(0);
    const CMarrowView& b = f.form(1);

    retype(editBox(a, 1012), "555");
    QTest::keyClick(editBox(a, 1012), Qt::Key_Return);
    QCOMPARE(editBox(b, 1012)->text(), QStringLiteral("555"));

    // Form b makes the choice while form a is still on another row. Form a must show the tick as
    // soon as it reaches the same row.
    clickListRow(civList(b), 2);
    clickCheckBox(checkBox(b, 1010));
    clickListRow(civList(a), 2);
    QVERIFY(checkBox(a, 1010)->isChecked());
    QVERIFY(!checkBox(a, 1010)->isEnabled());

    const auto first = reload(f.save());
    QCOMPARE(civInSlot(*first, 1).race, 3);
    QCOMPARE(civInSlot(*first, 3).race, 1);
    // The 555 entered for slot 1 before the choice goes to slot 3 with its civilisation.
    QCOMPARE(civInSlot(*first, 3).gold, 555);

    // Both forms stand on position 2, which is now slot 1. An edit after the exchange must find
    // the new slot, and form a must follow it.
    retype(editBox(b, 1012), "999");
    QTest::keyClick(editBox(b, 1012), Qt::Key_Return);
    QCOMPARE(editBox(a, 1012)->text(), QStringLiteral("999"));
    const auto second = reload(f.save());
    QCOMPARE(civInSlot(*second, 1).race, 3);
    QCOMPARE(civInSlot(*second, 1).gold, 999);
    QCOMPARE(civInSlot(*second, 3).race, 1);
    QCOMPARE(civInSlot(*second, 3).gold, 555);

    // A window opened later shows the rows as they stand.
    const CMarrowView& c = f.addForm();
    QCOMPARE(editBox(c, 1012)->text(), QStringLiteral("555"));
    QVERIFY(!checkBox(c, 1010)->isChecked());
    clickListRow(civList(c), 2);
    QCOMPARE(editBox(c, 1012)->text(), QStringLiteral("999"));
    QVERIFY(checkBox(c, 1010)->isChecked());
    QVERIFY(f.prompter.prompts.isEmpty());
}

void FormTest::twoViewsShowTheSameValues_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("retirement turn") << "retirement";
    QTest::newRow("victory condition") << "victory";
    QTest::newRow("Multi") << "multi";
    QTest::newRow("gold") << "gold";
    QTest::newRow("player") << "player";
}

// A change made in one window shows in the other at once, as one change of the document;
// the other window's save keeps it, and an undo shows in both.
void FormTest::twoViewsShowTheSameValues()
{
    QFETCH(QString, change);
    FormFixture f(standard(), 2);
    CMarrowView& a = f.form(0);
    CMarrowView& b = f.form(1);
    // Reduces the part of a form that the row is about to one string, so the same comparisons
    // serve all five kinds of change. For the retirement it joins turn and year, because both
    // boxes must follow.
    const auto shown = [&change](const CMarrowView& form) {
        if (change == "retirement")
            return editBox(form, 1006)->text() + "/" + editBox(form, 1008)->text();
        if (change == "gold")
            return editBox(form, 1012)->text();
        const int id = change == "victory" ? 1015 : change == "multi" ? 1022 : 1010;
        return QString::number(checkBox(form, id)->isChecked());
    };
    // Position 0 is the player already and its box is disabled, so both forms move to a row whose
    // box can be ticked. This happens before the counter is attached.
    if (change == "player") {
        clickListRow(civList(a), 2);
        clickListRow(civList(b), 2);
    }
    const QString before = shown(b);
    int told = 0;
    (void)f.doc().AddChangeObserver([&told](const marrow::DocumentChange&) { ++told; });

    if (change == "retirement") {
        // The :: picks the helper, since the test function of the same name would hide it here.
        clickSpinArrow(::retirementSpin(a), 1);
        processPostedEvents();
    } else if (change == "victory") {
        clickCheckBox(checkBox(a, 1015));
    } else if (change == "multi") {
        clickCheckBox(checkBox(a, 1022));
    } else if (change == "gold") {
        retype(editBox(a, 1012), "555");
        QTest::keyClick(editBox(a, 1012), Qt::Key_Return);
    } else {
        clickCheckBox(checkBox(a, 1010));
    }
    QVERIFY(shown(b) != before);
    QCOMPARE(shown(b), shown(a));
    QCOMPARE(told, 1);

    // The other window takes what it holds last: it must not undo the change, nor add one.
    QVERIFY(a.CommitForm() == CMarrowView::CommitResult::Committed);
    QVERIFY(b.CommitForm() == CMarrowView::CommitResult::Committed);
    QCOMPARE(told, 1);
    const auto saved = reload(marrow::test::writeSave(f.doc()));
    if (change == "retirement")
        QCOMPARE(saved->Early().RetirementYear, marrow::TurnToYear(-4000, 541));
    else if (change == "victory")
        QCOMPARE(saved->GetVictoryFlags(), kStandardVictoryBits | 16u);
    else if (change == "multi")
        QVERIFY(saved->IsMulti());
    else if (change == "gold")
        QCOMPARE(civInSlot(*saved, 1).gold, 555);
    else
        QCOMPARE(civInSlot(*saved, 1).race, 3);
    QVERIFY(f.prompter.prompts.isEmpty());

    // A single undo must restore the old value in both forms and leave nothing more to undo, so
    // the edit and the two commits made one step together. The undo itself is the second
    // notification.
    QVERIFY(f.doc().Undo());
    QCOMPARE(told, 2);
    QCOMPARE(shown(a), before);
    QCOMPARE(shown(b), before);
    QVERIFY(!f.doc().CanUndo());
}

// Window A ticks "Cultural" and commits; window B, which showed it ticked at once,
// unticks "Conquest" and commits: both reach the file.
void FormTest::editsInTwoViewsBothReachTheFile()
{
    FormFixture f(standard(), 2);
    clickCheckBox(checkBox(f.form(0), 1015));
    QVERIFY(f.form(0).CommitForm() == CMarrowView::CommitResult::Committed);
    QVERIFY(checkBox(f.form(1), 1015)->isChecked());
    clickCheckBox(checkBox(f.form(1), 1017));
    QVERIFY(f.form(1).CommitForm() == CMarrowView::CommitResult::Committed);
    // Cultural adds 16 to 0x0B, giving 0x1B, and removing Conquest takes away 8, leaving 0x13. If
    // the second form committed flags from before the first edit, the 16 would be missing.
    QCOMPARE(reload(f.save())->GetVictoryFlags(), (kStandardVictoryBits | 16u) & ~8u);
}

void FormTest::endTurnWarning_data()
{
    QTest::addColumn<int>("retirementTurn");  // the current turn is 120
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("warned");

    // The warning belongs to retirement turns up to and including the current turn: 121 is quiet
    // and 120 is warned. The rows with a step check that it appears and disappears as the turn
    // moves across that edge.
    QTest::newRow("after the current turn") << 121 << 0 << false;
    QTest::newRow("the current turn") << 120 << 0 << true;
    QTest::newRow("before it") << 7 << 0 << true;
    QTest::newRow("stepped onto the current turn") << 121 << -1 << true;
    QTest::newRow("stepped past it") << 120 << 1 << false;
    // The arrows wrap as they always did; the warning says what that means.
    QTest::newRow("wrapped to turn 0") << 2500 << 1 << true;
}

void FormTest::endTurnWarning()
{
    QFETCH(int, retirementTurn);
    QFETCH(int, step);
    QFETCH(bool, warned);

    SavePlan plan = standard();
    plan.retirementYear = marrow::TurnToYear(plan.startYear, retirementTurn);
    FormFixture f(plan);
    QLineEdit* turn = editBox(f.form(), 1006);
    if (step != 0) {
        QTest::keyClick(turn, step > 0 ? Qt::Key_Up : Qt::Key_Down);
        processPostedEvents();
    }
    auto* warning = f.form().findChild<QLabel*>(QStringLiteral("retirementWarning"));
    QVERIFY(warning != nullptr);
    // isVisible() is true only if the parents are visible as well, so this check depends on the
    // form being shown and not merely created.
    QCOMPARE(warning->isVisible(), warned);
    if (warned)
        QCOMPARE(warning->text(), QStringLiteral("The game ends at once: the retirement turn is not after the current turn."));
    QVERIFY(f.prompter.prompts.isEmpty());
}

// Every control has its own tooltip and What's This text (the main window's sentence
// about windows is for the empty workspace only).
void FormTest::everyControlExplainsItself()
{
    FormFixture f(standard());
    QSet<QString> toolTips;
    QSet<QString> whatsThis;
    // The pattern takes names made of a kind and a number. That leaves out the warning label and
    // the inner widgets that Qt creates, which need no help text. A new control with such a name
    // changes this count and the two counts of distinct texts below.
    const QList<QWidget*> controls = f.form().findChildren<QWidget*>(QRegularExpression("^(edit|check|list|button|spin)\\d+$"));
    QCOMPARE(controls.size(), 15);
    for (QWidget* control : controls) {
        QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
        QVERIFY2(!control->whatsThis().isEmpty(), qPrintable(control->objectName()));
        toolTips.insert(control->toolTip());
        whatsThis.insert(control->whatsThis());
    }
    // The turn box and its arrows share theirs; every other control has its own.
    QCOMPARE(toolTips.size(), 14);
    QCOMPARE(whatsThis.size(), 14);
    const QString seed = f.form().findChild<QPushButton*>(QStringLiteral("button1019"))->toolTip();
    QVERIFY2(seed.contains("chance"), qPrintable(seed));
}

void FormTest::tabOrderFollowsTheTemplate()
{
    FormFixture f(standard());
    CMarrowView& form = f.form();
    form.activateWindow();
    // The application has a focus widget only while one of its windows is active, so the Tab keys
    // have to wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), civList(form));

    // The read-only current values are no tab stops, nor is the player's own "Player" box.
    const QStringList expected = {"edit1012", "check1013", "check1014", "check1015", "check1016", "check1017",
                                  "button1019", "check1022", "edit1006", "edit1008", "list1009"};
    QStringList visited;
    // Each Tab goes to the widget that has the focus at that moment. Starting from the list,
    // eleven steps end on the list again, which shows that the cycle is closed and has no further
    // stops.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, expected);
}

// Works on real files and sets up document, prompter and form by itself. The form is declared last
// and so destroyed first, while the two objects passed to it still exist.
void FormTest::endToEndEditAndSave()
{
    const SavePlan plan = standard();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string opened = dir.filePath("game.sav").toStdString();
    const std::string saved = dir.filePath("saved.sav").toStdString();
    marrow::test::writeFile(opened, marrow::test::buildSave(plan));

    MarrowDocument document;
    // The finder reports no install folder, so the result does not depend on what is installed on
    // the machine running the test.
    document.doc().SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
    marrow::CollectingSink sink;
    QVERIFY(document.doc().OpenFile(opened, sink));
    uitest::ScriptedPrompter prompter;
    CMarrowView form(document, prompter);
    form.OnInitialUpdate();
    form.show();

    clickCheckBox(checkBox(form, 1017));  // Conquest off
    clickCheckBox(checkBox(form, 1015));  // Cultural on
    clickCheckBox(checkBox(form, 1022));  // Multi on
    clickListRow(civList(form), 1);       // Greeks, slot 2
    // Enter is not pressed after the amount. The saved file must hold 4321 all the same, although
    // saveDocument is given just the document and a path and knows nothing of the boxes.
    retype(editBox(form, 1012), "4321");
    QTest::keyClick(editBox(form, 1006), Qt::Key_Up);
    processPostedEvents();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("button1019")), Qt::LeftButton);

    document.updateAllViews(1);
    marrow::saveDocument(document.doc(), saved);

    SavePlan expected = plan;
    // 8 and 16 are flipped together: 0x0B becomes 0x13, with Conquest off and Cultural on.
    expected.game->victoryWord ^= 8 | 16;
    expected.game->multiWord |= 0x18;
    // The new seed comes from the clock and cannot be known beforehand, so it is copied from the
    // document. The comparison then covers whether it was written, not how it was chosen.
    expected.game->seed = document.doc().Early().Game.GetRandomSeed();
    expected.leads[2].gold2 += 4321 - 220;
    expected.retirementYear = marrow::TurnToYear(plan.startYear, marrow::YearToTurn(plan.startYear, plan.retirementYear) + 1);
    // Compares whole files, so besides the six edits it shows that no other byte was changed.
    QVERIFY(marrow::test::readFile(saved) == marrow::test::buildSave(expected));
    QVERIFY(prompter.prompts.isEmpty());
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(FormTest)
#include "FormTest.moc"
