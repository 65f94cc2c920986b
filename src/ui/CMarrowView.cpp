#include "CMarrowView.h"

#include "FormLayout.h"
#include "FormUpDown.h"
#include "MarrowDocument.h"
#include "Prompter.h"
#include "document/FormModel.h"
#include "savefile/GameLimits.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <initializer_list>

namespace {

// The form has a box for each victory condition the model lists.
constexpr int kVictoryBoxes = static_cast<int>(marrow::kVictoryConditions.size());
constexpr int kFormWidth = 296;
constexpr int kFormHeight = 246;

QString applicationTitle()
{
    return QStringLiteral("Marrow");
}

enum class Focus { TabStop, NoTabStop };

void setTabStop(QWidget* widget, Focus focus)
{
    widget->setFocusPolicy(focus == Focus::TabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

// A box that shows a value the user cannot type takes the window's colour behind its
// text, as the platform draws read-only boxes, so it does not invite typing.
void showAsReadOnly(QLineEdit* box)
{
    box->setReadOnly(true);
    QPalette palette = box->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, palette.brush(group, QPalette::Window));
    box->setPalette(palette);
}

} // namespace

CMarrowView::CMarrowView(MarrowDocument& document, Prompter& prompter, QWidget* parent)
    : QWidget(parent)
    , document_(document)
    , prompter_(prompter)
{
    createControls();

    connect(retirementSpin_, &FormUpDown::aboutToStep, this, &CMarrowView::OnDeltaposRetireSpin);
    connect(civList_, &QListWidget::itemSelectionChanged, this, &CMarrowView::OnSelchangeCivList);
    connect(playerCheck_, &QCheckBox::clicked, this, &CMarrowView::OnPlayer);
    connect(goldEdit_, &QLineEdit::editingFinished, this, &CMarrowView::OnGoldEntered);
    connect(retirementTurnEdit_, &QLineEdit::editingFinished, this, &CMarrowView::OnRetirementTurnEntered);
    connect(changeSeedButton_, &QPushButton::clicked, this, &CMarrowView::OnChangeSeed);
    connect(multiCheck_, &QCheckBox::clicked, this, &CMarrowView::OnMulti);
    for (int condition = 0; condition < kVictoryBoxes; ++condition)
        connect(victoryBox(condition), &QCheckBox::clicked, this, [this, condition] { OnVictoryClicked(condition); });
    connect(&document_, &MarrowDocument::updateRequested, this, &CMarrowView::OnUpdate);
}

CMarrowView::~CMarrowView() = default;

marrow::FormModel& CMarrowView::model() const
{
    return document_.form();
}

void CMarrowView::createControls()
{
    const DialogUnits units(fontMetrics());
    setFixedSize(units.size(kFormWidth, kFormHeight));

    const auto place = [&](QWidget* widget, const char* name, DialogRect rect) {
        if (name != nullptr)
            widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(units.rect(rect));
    };
    // Group boxes only frame their controls; kept below them so that they take no clicks.
    const auto groupBox = [&](const QString& title, DialogRect rect) {
        auto* box = new QGroupBox(title, this);
        place(box, nullptr, rect);
        box->lower();
    };
    const auto label = [&](const QString& text, DialogRect rect) {
        auto* widget = new QLabel(text, this);
        widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(widget, nullptr, rect);
        // The template's widths were measured for a narrower font; a label reaches as far
        // as its text needs (the template leaves room to the right of every label).
        widget->resize(std::max(widget->width(), widget->sizeHint().width()), widget->height());
    };
    const auto edit = [&](const char* name, DialogRect rect, Qt::Alignment alignment) {
        auto* box = new QLineEdit(this);
        box->setAlignment(alignment | Qt::AlignVCenter);
        place(box, name, rect);
        return box;
    };
    const auto checkBox = [&](const char* name, const QString& text, DialogRect rect) {
        auto* box = new QCheckBox(text, this);
        place(box, name, rect);
        return box;
    };

    // Template order, which is also the tab order.
    // Six units taller than the template, for the two lines of the end-turn warning.
    groupBox(tr("Game"), {10, 5, 195, 76});
    label(tr("Year"), {152, 15, 16, 8});
    label(tr("Turn"), {82, 15, 16, 8});
    currentYearEdit_ = edit("edit1003", {130, 30, 61, 13}, Qt::AlignHCenter);
    showAsReadOnly(currentYearEdit_);
    setTabStop(currentYearEdit_, Focus::NoTabStop);
    currentTurnEdit_ = edit("edit1004", {60, 30, 61, 13}, Qt::AlignHCenter);
    showAsReadOnly(currentTurnEdit_);
    setTabStop(currentTurnEdit_, Focus::NoTabStop);
    retirementTurnEdit_ = edit("edit1006", {60, 50, 50, 13}, Qt::AlignHCenter);
    retirementSpin_ = new FormUpDown(this);
    place(retirementSpin_, "spin1007", {110, 50, 11, 13});
    retirementSpin_->setBuddy(retirementTurnEdit_);
    retirementYearEdit_ = edit("edit1008", {130, 50, 61, 13}, Qt::AlignHCenter);
    showAsReadOnly(retirementYearEdit_);
    label(tr("Current"), {20, 31, 24, 8});
    label(tr("Retirement"), {20, 53, 35, 8});
    // Shown while the retirement turn ends the game at once; outside the template's tab
    // order, as it takes no input.
    retirementWarning_ = new QLabel(this);
    retirementWarning_->setWordWrap(true);
    retirementWarning_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(retirementWarning_, "retirementWarning", {20, 64, 182, 16});
    retirementWarning_->hide();

    civList_ = new QListWidget(this);
    civList_->setSelectionMode(QAbstractItemView::SingleSelection);
    civList_->setSortingEnabled(false);
    civList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    {
        // The selection is drawn in the highlight colour only while the list has the
        // focus, and in grey otherwise, so that the user sees where the keys go.
        QPalette palette = civList_->palette();
        palette.setBrush(QPalette::Inactive, QPalette::Highlight, palette.brush(QPalette::Active, QPalette::Midlight));
        palette.setBrush(QPalette::Inactive, QPalette::HighlightedText, palette.brush(QPalette::Active, QPalette::Text));
        civList_->setPalette(palette);
    }
    place(civList_, "list1009", {20, 95, 100, 135});
    groupBox(tr("Civs"), {10, 83, 195, 157});
    playerCheck_ = checkBox("check1010", tr("Player"), {126, 95, 40, 10});
    playerCheck_->setLayoutDirection(Qt::RightToLeft);  // text left of the box
    // Beside the list while the save has no race names: why, and the way to them.
    missingNamesNote_ = new QLabel(this);
    missingNamesNote_->setWordWrap(true);
    missingNamesNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    missingNamesNote_->setTextFormat(Qt::RichText);
    missingNamesNote_->setText(tr("Names come from the game's rules file, and the game's folder was not found. "
                                  "<a href=\"choose\">Choose the game's folder…</a>"));
    missingNamesNote_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    missingNamesNote_->hide();
    place(missingNamesNote_, "missingNames", {126, 132, 74, 95});
    connect(missingNamesNote_, &QLabel::linkActivated, this, &CMarrowView::gameFolderRequested);
    label(tr("Gold"), {131, 115, 16, 8});
    goldEdit_ = edit("edit1012", {157, 113, 40, 13}, Qt::AlignRight);
    // Typed characters other than digits are dropped; see eventFilter.
    goldEdit_->installEventFilter(this);

    groupBox(tr("Victory Conditions"), {210, 5, 75, 90});
    dominationCheck_ = checkBox("check1013", tr("Domination"), {220, 17, 51, 10});
    diplomaticCheck_ = checkBox("check1014", tr("Diplomatic"), {220, 32, 49, 10});
    culturalCheck_ = checkBox("check1015", tr("Cultural"), {220, 47, 39, 10});
    spaceRaceCheck_ = checkBox("check1016", tr("Space Race"), {220, 62, 56, 10});
    conquestCheck_ = checkBox("check1017", tr("Conquest"), {220, 77, 46, 10});
    changeSeedButton_ = new QPushButton(tr("Change Seed"), this);
    changeSeedButton_->setAutoDefault(false);
    place(changeSeedButton_, "button1019", {215, 163, 65, 23});
    multiCheck_ = checkBox("check1022", tr("Multi"), {220, 104, 40, 10});

    const std::initializer_list<QWidget*> tabOrder = {
        retirementTurnEdit_, retirementYearEdit_, civList_, playerCheck_, goldEdit_, dominationCheck_,
        diplomaticCheck_, culturalCheck_, spaceRaceCheck_, conquestCheck_, changeSeedButton_, multiCheck_};
    QWidget* previous = nullptr;
    for (QWidget* widget : tabOrder) {
        if (previous != nullptr)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

void CMarrowView::OnInitialUpdate()
{
    marrow::FormModel& form = model();
    connect(&document_, &MarrowDocument::changed, this, &CMarrowView::OnDocumentChanged);
    connect(&document_, &MarrowDocument::raceNamesChanged, this, &CMarrowView::showNames);

    retirementSpin_->setRange(form.retirementTurnMinimum(), form.retirementTurnMaximum());
    {
        const QSignalBlocker blocker(civList_);
        civList_->clear();
        for (const marrow::FormCiv& civ : form.civilisations())
            civList_->addItem(QString::fromStdString(civ.name));
    }
    const auto* names = document_.doc().RaceNames();
    missingNamesNote_->setVisible(names == nullptr || names->empty());
    // A rules file found in the game's folder that belongs to another game names nothing:
    // the note says why instead of "not found".
    if (const std::string refusal = document_.doc().GameFolderRulesRefusal(); !refusal.empty())
        missingNamesNote_->setText(tr("%1. <a href=\"choose\">Choose the game's folder…</a>")
                                       .arg(QString::fromStdString(refusal).toHtmlEscaped()));

    civList_->setFocus();
    if (civList_->count() > 0) {
        {
            const QSignalBlocker blocker(civList_);
            civList_->setCurrentRow(0);
        }
        SelectCiv(0);
    }
    writeForm();
    applyEditability();
}

QCheckBox* CMarrowView::victoryBox(int condition) const
{
    // The model lists the conditions in the form's order, which is the boxes' order.
    const std::initializer_list<QCheckBox*> boxes = {dominationCheck_, diplomaticCheck_, culturalCheck_, spaceRaceCheck_,
                                                     conquestCheck_};
    return boxes.begin()[condition];
}

void CMarrowView::applyEditability()
{
    const marrow::FormModel& form = model();
    const auto apply = [&form](QWidget* control, marrow::FormControl id) {
        control->setEnabled(form.availability(id).enabled);
    };
    apply(retirementTurnEdit_, marrow::FormControl::RetirementTurn);
    apply(retirementSpin_, marrow::FormControl::RetirementSpin);
    apply(changeSeedButton_, marrow::FormControl::ChangeSeed);
    apply(multiCheck_, marrow::FormControl::Multi);
    for (int condition = 0; condition < kVictoryBoxes; ++condition)
        apply(victoryBox(condition), form.victoryConditions()[static_cast<std::size_t>(condition)].control);
    // The player and gold boxes follow the selection too.
    showSelectedCiv();
    showHelp();
}

void CMarrowView::showHelp()
{
    const marrow::FormModel& form = model();
    const auto help = [&form](QWidget* control, marrow::FormControl id) {
        const marrow::FormHelp text = form.help(id);
        const marrow::FormAvailability availability = form.availability(id);
        // A control this save does not offer says why; a read-only save says so once,
        // when it opens.
        const bool sayWhy = !availability.enabled && !form.readOnly();
        control->setToolTip(QString::fromStdString(sayWhy ? availability.reason : text.toolTip));
        control->setWhatsThis(QString::fromStdString(text.whatsThis));
    };
    help(currentYearEdit_, marrow::FormControl::CurrentYear);
    help(currentTurnEdit_, marrow::FormControl::CurrentTurn);
    help(retirementTurnEdit_, marrow::FormControl::RetirementTurn);
    help(retirementSpin_, marrow::FormControl::RetirementSpin);
    help(retirementYearEdit_, marrow::FormControl::RetirementYear);
    help(civList_, marrow::FormControl::Civilisations);
    help(playerCheck_, marrow::FormControl::Player);
    help(goldEdit_, marrow::FormControl::Gold);
    for (int condition = 0; condition < kVictoryBoxes; ++condition)
        help(victoryBox(condition), form.victoryConditions()[static_cast<std::size_t>(condition)].control);
    help(changeSeedButton_, marrow::FormControl::ChangeSeed);
    help(multiCheck_, marrow::FormControl::Multi);
}

void CMarrowView::writeForm()
{
    const marrow::FormModel& form = model();
    const auto showInteger = [](QLineEdit* box, std::int32_t value) {
        const QSignalBlocker blocker(box);
        box->setText(QString::number(value));
    };
    showInteger(currentTurnEdit_, form.currentTurn());
    showInteger(currentYearEdit_, form.currentYear());
    showRetirement();
    showSelectedCiv();
    showVictoryConditions();
    const QSignalBlocker blocker(multiCheck_);
    multiCheck_->setChecked(form.multi());
}

void CMarrowView::showRetirement()
{
    const marrow::FormModel& form = model();
    const QSignalBlocker turnBlocker(retirementTurnEdit_);
    const QSignalBlocker yearBlocker(retirementYearEdit_);
    retirementSpin_->setPosition(form.retirementTurn());
    retirementTurnEdit_->setText(QString::number(form.retirementTurn()));
    retirementTurnEdit_->setModified(false);
    retirementYearEdit_->setText(QString::number(form.retirementYear()));
    const QString warning = QString::fromStdString(form.retirementWarning());
    retirementWarning_->setText(warning);
    retirementWarning_->setVisible(!warning.isEmpty());
}

void CMarrowView::showVictoryConditions()
{
    const std::vector<marrow::FormVictory>& conditions = model().victoryConditions();
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        QCheckBox* box = victoryBox(static_cast<int>(i));
        const QSignalBlocker blocker(box);
        box->setChecked(conditions[i].on);
    }
}

void CMarrowView::showNames()
{
    const std::vector<marrow::FormCiv>& civs = model().civilisations();
    for (int row = 0; row < civList_->count() && static_cast<std::size_t>(row) < civs.size(); ++row)
        civList_->item(row)->setText(QString::fromStdString(civs[static_cast<std::size_t>(row)].name));
}

void CMarrowView::OnDocumentChanged(const marrow::DocumentChange& change)
{
    switch (change.kind) {
    case marrow::ChangeKind::Retirement:
        showRetirement();
        break;
    case marrow::ChangeKind::Gold:
    case marrow::ChangeKind::Player:
        showSelectedCiv();
        break;
    case marrow::ChangeKind::Victory:
        showVictoryConditions();
        break;
    case marrow::ChangeKind::Multi: {
        const QSignalBlocker blocker(multiCheck_);
        multiCheck_->setChecked(model().multi());
        break;
    }
    case marrow::ChangeKind::Seed:
    case marrow::ChangeKind::Game:
        break;
    }
}

CMarrowView::ReadResult CMarrowView::readForm()
{
    if (readRetirementTurn() == ReadResult::Stopped)
        return ReadResult::Stopped;
    return takeTypedGold();
}

CMarrowView::ReadResult CMarrowView::takeTypedGold()
{
    // Without a civilisation the gold box is disabled and empty; a box the user did not
    // type in shows the model's gold: nothing to take either way.
    if (selectedIndex_ < 0 || !goldEdit_->isModified())
        return ReadResult::Complete;
    const marrow::FormAnswer gold = model().enterGold(selectedIndex_, goldEdit_->text().toStdString());
    {
        // The civilisation keeps the gold from before the edit, and the box shows it.
        const QSignalBlocker blocker(goldEdit_);
        goldEdit_->setText(QString::number(gold.value));
    }
    if (!gold.accepted) {
        rejectBox(goldEdit_, gold.refusal);
        return ReadResult::Stopped;
    }
    return ReadResult::Complete;
}

CMarrowView::ReadResult CMarrowView::readRetirementTurn()
{
    const marrow::FormAnswer turn = model().checkRetirementTurnText(retirementTurnEdit_->text().toStdString());
    if (!turn.accepted) {
        rejectBox(retirementTurnEdit_, turn.refusal);
        return ReadResult::Stopped;
    }
    return ReadResult::Complete;
}

void CMarrowView::rejectBox(QLineEdit* box, const std::string& message)
{
    prompter_.showMessage(this, applicationTitle(), QString::fromStdString(message), QMessageBox::Warning);
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

void CMarrowView::SelectCiv(int listPosition)
{
    if (listPosition < 0 || static_cast<std::size_t>(listPosition) >= model().civilisations().size())
        return;
    selectedIndex_ = listPosition;
    showSelectedCiv();
}

void CMarrowView::showSelectedCiv()
{
    const QSignalBlocker playerBlocker(playerCheck_);
    const QSignalBlocker goldBlocker(goldEdit_);
    const std::vector<marrow::FormCiv>& civs = model().civilisations();
    if (selectedIndex_ < 0 || static_cast<std::size_t>(selectedIndex_) >= civs.size()) {
        playerCheck_->setChecked(false);
        playerCheck_->setEnabled(false);
        goldEdit_->clear();
        goldEdit_->setEnabled(false);
        return;
    }
    const marrow::FormCiv& civ = civs[static_cast<std::size_t>(selectedIndex_)];
    playerCheck_->setChecked(civ.isPlayer);
    playerCheck_->setEnabled(model().playerBoxEnabled(selectedIndex_));
    // Text being typed that reads as the gold held stays as typed, cursor and all.
    const std::optional<std::int32_t> shown = marrow::parseFormInteger(goldEdit_->text().toStdString());
    if (!shown || *shown != civ.gold)
        goldEdit_->setText(QString::number(civ.gold));
    goldEdit_->setEnabled(model().availability(marrow::FormControl::Gold).enabled);
}

void CMarrowView::OnSelchangeCivList()
{
    const QList<QListWidgetItem*> selected = civList_->selectedItems();
    if (selected.isEmpty()) {
        // Ctrl+click can empty a single-selection list; the form always shows one civilisation.
        if (selectedIndex_ >= 0) {
            const QSignalBlocker blocker(civList_);
            civList_->setCurrentRow(selectedIndex_);
        }
        return;
    }
    const int position = civList_->row(selected.first());
    if (position == selectedIndex_)
        return;
    // The gold typed for the civilisation left is taken first; a refusal leaves it its
    // gold from before the edit, and the selection moves on all the same.
    (void)takeTypedGold();
    SelectCiv(position);
}

void CMarrowView::OnPlayer()
{
    if (selectedIndex_ < 0)
        return;
    (void)readForm();
    (void)model().choosePlayer(selectedIndex_);
    // The model's announcement shows the choice; a refused choice shows what it was.
    showSelectedCiv();
}

void CMarrowView::OnGoldEntered()
{
    (void)takeTypedGold();
}

void CMarrowView::OnVictoryClicked(int condition)
{
    (void)model().setVictory(condition, victoryBox(condition)->isChecked());
}

void CMarrowView::OnDeltaposRetireSpin()
{
    // The spin has not applied the step yet; read its position once it has.
    QMetaObject::invokeMethod(this, [this] { OnRetireSpinStep(); }, Qt::QueuedConnection);
}

void CMarrowView::OnRetireSpinStep()
{
    // The spin has taken the step, wrapping as the model does: its position is stored.
    (void)model().stepRetirementTurn(retirementSpin_->position(), 0);
}

void CMarrowView::OnRetirementTurnEntered()
{
    // Focus passing through, or text the form wrote itself, is no entry.
    if (!retirementTurnEdit_->isModified())
        return;
    retirementTurnEdit_->setModified(false);
    (void)takeTypedRetirementTurn();
}

CMarrowView::ReadResult CMarrowView::takeTypedRetirementTurn()
{
    const marrow::FormAnswer answer = model().enterRetirementTurn(retirementTurnEdit_->text().toStdString());
    if (!answer.accepted) {
        rejectBox(retirementTurnEdit_, answer.refusal);
        return ReadResult::Stopped;
    }
    return ReadResult::Complete;
}

void CMarrowView::OnChangeSeed()
{
    // Milliseconds since the system started, kept to 32 bits.
    QElapsedTimer clock;
    clock.start();
    (void)model().changeSeed(static_cast<std::uint32_t>(clock.msecsSinceReference()));
}

void CMarrowView::OnMulti()
{
    if (readForm() == ReadResult::Stopped) {
        // The click was refused with a message; the box shows what the game keeps.
        const QSignalBlocker blocker(multiCheck_);
        multiCheck_->setChecked(model().multi());
        return;
    }
    (void)model().setMulti(multiCheck_->isChecked());
}

CMarrowView::CommitResult CMarrowView::CommitForm(Refusal refusal)
{
    if (refusal == Refusal::Silent) {
        // Closing asks about saving instead; the boxes stay as typed in case it is cancelled.
        const marrow::FormModel& form = model();
        const bool turnRefused = !form.checkRetirementTurnText(retirementTurnEdit_->text().toStdString()).accepted;
        const bool goldRefused = selectedIndex_ >= 0 && goldEdit_->isModified()
            && !form.checkGoldText(selectedIndex_, goldEdit_->text().toStdString()).accepted;
        if (turnRefused || goldRefused)
            return CommitResult::Refused;
    }
    // A refused box stops the commit, and with it the save that asked for it: writing
    // anything else than the user sees would be worse than writing nothing.
    if (readForm() == ReadResult::Stopped)
        return CommitResult::Refused;
    // Enter or leaving the box takes a typed turn; a save started from the box takes it
    // too. A box the user did not type in shows the model's turn: nothing to take.
    if (retirementTurnEdit_->isModified()) {
        if (takeTypedRetirementTurn() == ReadResult::Stopped)
            return CommitResult::Refused;
        retirementTurnEdit_->setModified(false);
    }
    return CommitResult::Committed;
}

void CMarrowView::OnUpdate(int hint)
{
    if (hint != 0)
        (void)CommitForm();
}

bool CMarrowView::eventFilter(QObject* watched, QEvent* event)
{
    // The gold box takes from the keyboard only what the model says; editing keys and
    // deleting stay free.
    if (watched == goldEdit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts such as Ctrl+A carry a letter too.
        const bool shortcut = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
        const QString text = key->text();
        const bool refused = !shortcut && std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.isPrint() && !marrow::FormModel::goldTakesCharacter(c.unicode());
        });
        if (refused)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
