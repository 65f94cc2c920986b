#include "CMarrowView.h"

#include "FormIntegerText.h"
#include "FormLayout.h"
#include "FormUpDown.h"
#include "MarrowDocument.h"
#include "Prompter.h"
#include "text/RaceNameText.h"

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

constexpr int kFormWidth = 296;
constexpr int kFormHeight = 246;
constexpr std::int32_t kGoldMinimum = 0;
constexpr std::int32_t kGoldMaximum = 99999999;

// Victory bits as GAME keeps them.
constexpr std::uint32_t kDominationBit = 1;
constexpr std::uint32_t kSpaceRaceBit = 2;
constexpr std::uint32_t kDiplomaticBit = 4;
constexpr std::uint32_t kConquestBit = 8;
constexpr std::uint32_t kCulturalBit = 16;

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
    connect(goldEdit_, &QLineEdit::textChanged, this, &CMarrowView::OnChangeGold);
    connect(retirementTurnEdit_, &QLineEdit::editingFinished, this, &CMarrowView::OnRetirementTurnEntered);
    connect(changeSeedButton_, &QPushButton::clicked, this, &CMarrowView::OnChangeSeed);
    connect(multiCheck_, &QCheckBox::clicked, this, &CMarrowView::OnMulti);
    connect(&document_, &MarrowDocument::updateRequested, this, &CMarrowView::OnUpdate);
    connect(&document_, &MarrowDocument::civRowsChanged, this, &CMarrowView::OnCivRowsChanged);
    connect(&document_, &MarrowDocument::raceNamesChanged, this, &CMarrowView::showRaceNames);
}

CMarrowView::~CMarrowView() = default;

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
    groupBox(tr("Game"), {10, 5, 195, 70});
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
    marrow::CMarrowDoc& doc = document_.doc();
    currentYear_ = doc.GetCurrentYear();
    currentTurn_ = doc.GetCurrentTurn();
    retirementYear_ = doc.GetRetirementYear();

    document_.ensureCivRows();
    committedVictoryFlags_ = formVictoryFlags_ = doc.GetVictoryFlags();

    // A retirement year whose turn lies outside the range shows the nearest end; the
    // document's year stays as it is until the user steps the spin.
    const marrow::CMarrowDoc::TurnRange range = doc.RetirementTurnRange();
    retirementSpin_->setRange(range.minimum, range.maximum);
    {
        const QSignalBlocker blocker(retirementTurnEdit_);
        retirementSpin_->setPosition(doc.GetRetirementTurn());
    }
    retirementTurn_ = retirementSpin_->position();

    domination_ = (formVictoryFlags_ & kDominationBit) != 0;
    spaceRace_ = (formVictoryFlags_ & kSpaceRaceBit) != 0;
    diplomatic_ = (formVictoryFlags_ & kDiplomaticBit) != 0;
    conquest_ = (formVictoryFlags_ & kConquestBit) != 0;
    cultural_ = (formVictoryFlags_ & kCulturalBit) != 0;
    multi_ = doc.IsMulti();

    {
        const QSignalBlocker blocker(civList_);
        civList_->clear();
        std::vector<marrow::CVCI>& rows = document_.civRows();
        for (std::size_t k = 1; k < rows.size(); ++k) {
            civList_->addItem(QString());
            rows[k].ListIndex = civList_->count() - 1;
        }
    }
    showRaceNames();
    const auto* names = doc.RaceNames();
    missingNamesNote_->setVisible(names == nullptr || names->empty());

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

void CMarrowView::showRaceNames()
{
    const std::vector<marrow::CVCI>& rows = document_.civRows();
    for (std::size_t k = 1; k < rows.size(); ++k) {
        if (QListWidgetItem* item = civList_->item(rows[k].ListIndex))
            item->setText(marrow::raceNameLabel(rows[k].Name, document_.raceNameEncoding()));
    }
}

void CMarrowView::applyEditability()
{
    const marrow::CMarrowDoc& doc = document_.doc();
    // A read-only save is shown, not edited: nothing could be written.
    const bool editable = !doc.IsReadOnly();
    if (!editable) {
        for (QWidget* control : std::initializer_list<QWidget*>{
                 retirementTurnEdit_, retirementSpin_, goldEdit_, dominationCheck_, diplomaticCheck_, culturalCheck_,
                 spaceRaceCheck_, conquestCheck_, changeSeedButton_})
            control->setEnabled(false);
    }
    // The end turn is kept twice in a later save; without its second copy it stays as it is.
    if (const QString locked = QString::fromStdString(doc.RetirementTurnLockedReason()); !locked.isEmpty()) {
        for (QWidget* control : std::initializer_list<QWidget*>{retirementTurnEdit_, retirementSpin_}) {
            control->setEnabled(false);
            control->setToolTip(locked);
        }
    }
    if (doc.YearCalendar() == marrow::CMarrowDoc::CalendarSource::Default) {
        const QString note = tr("This year is counted by the game's default calendar: the save holds none that Marrow can read.");
        currentYearEdit_->setToolTip(note);
        retirementYearEdit_->setToolTip(note);
    }
    playerChoiceOffered_ = editable && doc.SupportsPlayerChoice();
    if (!doc.SupportsPlayerChoice())
        playerCheck_->setToolTip(tr("Marrow cannot change the human player's civilisation in saves of this generation yet."));
    if (!editable || !doc.SupportsMulti()) {
        multiCheck_->setEnabled(false);
        if (!doc.SupportsMulti())
            multiCheck_->setToolTip(tr("Saves of this generation have no Multi flag."));
    }
    showSelectedCiv();
}

void CMarrowView::writeForm()
{
    const auto showInteger = [](QLineEdit* box, std::int32_t value) {
        const QSignalBlocker blocker(box);
        box->setText(QString::number(value));
    };
    const auto showCheck = [](QCheckBox* box, bool checked) {
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    };
    showInteger(currentTurnEdit_, currentTurn_);
    showInteger(currentYearEdit_, currentYear_);
    showInteger(retirementYearEdit_, retirementYear_);
    showInteger(retirementTurnEdit_, retirementTurn_);
    showSelectedCiv();
    showCheck(dominationCheck_, domination_);
    showCheck(diplomaticCheck_, diplomatic_);
    showCheck(culturalCheck_, cultural_);
    showCheck(spaceRaceCheck_, spaceRace_);
    showCheck(conquestCheck_, conquest_);
    showCheck(multiCheck_, multi_);
}

CMarrowView::ReadResult CMarrowView::readForm()
{
    if (!readInteger(currentTurnEdit_, currentTurn_) || !readInteger(currentYearEdit_, currentYear_)
        || !readInteger(retirementYearEdit_, retirementYear_) || readRetirementTurn() == ReadResult::Stopped)
        return ReadResult::Stopped;

    // Without a civilisation the player and gold boxes are disabled and empty: nothing to take.
    if (selectedRow() != nullptr) {
        isPlayer_ = playerCheck_->isChecked();
        std::int32_t gold = gold_;
        if (!readInteger(goldEdit_, gold))
            return ReadResult::Stopped;
        // A gold outside the range that came with the file stays as it is until the user
        // enters another; only an entry must lie in the range.
        if (gold != lastGold_ && (gold < kGoldMinimum || gold > kGoldMaximum)) {
            rejectBox(goldEdit_, tr("Please enter an integer between %1 and %2.").arg(kGoldMinimum).arg(kGoldMaximum));
            return ReadResult::Stopped;
        }
        gold_ = gold;
    }

    domination_ = dominationCheck_->isChecked();
    diplomatic_ = diplomaticCheck_->isChecked();
    cultural_ = culturalCheck_->isChecked();
    spaceRace_ = spaceRaceCheck_->isChecked();
    conquest_ = conquestCheck_->isChecked();
    multi_ = multiCheck_->isChecked();
    return ReadResult::Complete;
}

bool CMarrowView::readInteger(QLineEdit* box, std::int32_t& value)
{
    const std::optional<std::int32_t> parsed = parseFormInteger(box->text());
    if (!parsed) {
        rejectBox(box, tr("Please enter an integer."));
        return false;
    }
    value = *parsed;
    return true;
}

CMarrowView::ReadResult CMarrowView::readRetirementTurn()
{
    std::int32_t turn = retirementTurn_;
    if (!readInteger(retirementTurnEdit_, turn))
        return ReadResult::Stopped;
    const marrow::CMarrowDoc::TurnRange range = document_.doc().RetirementTurnRange();
    if (turn < range.minimum || turn > range.maximum) {
        rejectBox(retirementTurnEdit_, tr("Please enter an integer between %1 and %2.").arg(range.minimum).arg(range.maximum));
        return ReadResult::Stopped;
    }
    retirementTurn_ = turn;
    return ReadResult::Complete;
}

void CMarrowView::rejectBox(QLineEdit* box, const QString& message)
{
    prompter_.showMessage(this, applicationTitle(), message, QMessageBox::Warning);
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

marrow::CVCI* CMarrowView::rowAtListPosition(int listPosition) const
{
    if (listPosition < 0)
        return nullptr;
    std::vector<marrow::CVCI>& rows = document_.civRows();
    for (std::size_t k = 1; k < rows.size(); ++k) {
        if (rows[k].ListIndex == listPosition)
            return &rows[k];
    }
    return nullptr;
}

bool CMarrowView::playerChoicePending() const
{
    const std::vector<marrow::CVCI>& rows = document_.civRows();
    for (std::size_t k = 1; k < rows.size(); ++k) {
        if (rows[k].IsPlayer)
            return document_.doc().ChoosingChangesSlots(rows[k].Slot);
    }
    return false;
}

void CMarrowView::SelectCiv(int listPosition)
{
    const marrow::CVCI* row = rowAtListPosition(listPosition);
    if (row == nullptr)
        return;
    selectedIndex_ = listPosition;
    lastGold_ = row->Gold;
    isPlayer_ = row->IsPlayer;
    gold_ = row->Gold;
    showSelectedCiv();
}

void CMarrowView::showSelectedCiv()
{
    const QSignalBlocker playerBlocker(playerCheck_);
    const QSignalBlocker goldBlocker(goldEdit_);
    if (selectedRow() == nullptr) {
        playerCheck_->setChecked(false);
        playerCheck_->setEnabled(false);
        goldEdit_->clear();
        goldEdit_->setEnabled(false);
        return;
    }
    playerCheck_->setChecked(isPlayer_);
    // The player's own civilisation cannot be unchecked, only replaced by another.
    playerCheck_->setEnabled(!isPlayer_ && playerChoiceOffered_);
    goldEdit_->setText(QString::number(gold_));
    goldEdit_->setEnabled(!document_.doc().IsReadOnly());
}

void CMarrowView::MarkPlayerRow()
{
    std::vector<marrow::CVCI>& rows = document_.civRows();
    for (marrow::CVCI& row : rows)
        row.IsPlayer = false;
    if (marrow::CVCI* chosen = selectedRow())
        chosen->IsPlayer = true;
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
    if (position != selectedIndex_)
        SelectCiv(position);
}

void CMarrowView::OnPlayer()
{
    if (selectedRow() == nullptr)
        return;
    isPlayer_ = true;
    (void)readForm();
    {
        const QSignalBlocker blocker(playerCheck_);
        playerCheck_->setEnabled(!isPlayer_ && playerChoiceOffered_);
    }
    MarkPlayerRow();
    emit document_.civRowsChanged();
}

void CMarrowView::OnChangeGold()
{
    (void)readForm();
    if (gold_ == lastGold_)
        return;
    lastGold_ = gold_;
    if (marrow::CVCI* row = selectedRow())
        row->Gold = gold_;
    document_.setModified(true);
    emit document_.civRowsChanged();
}

void CMarrowView::OnDeltaposRetireSpin()
{
    // The spin has not applied the step yet; read its position once it has.
    QMetaObject::invokeMethod(this, [this] { OnRetireSpinStep(); }, Qt::QueuedConnection);
}

void CMarrowView::OnRetireSpinStep()
{
    storeRetirementTurn(retirementSpin_->position());
}

void CMarrowView::OnRetirementTurnEntered()
{
    // Focus passing through, or text the form wrote itself, is no entry.
    if (!retirementTurnEdit_->isModified())
        return;
    retirementTurnEdit_->setModified(false);
    if (readRetirementTurn() == ReadResult::Complete)
        takeTypedRetirementTurn();
}

void CMarrowView::takeTypedRetirementTurn()
{
    // The spin holds the turn last stored; a box that shows it again is no change.
    if (retirementTurn_ != retirementSpin_->position())
        storeRetirementTurn(retirementTurn_);
}

void CMarrowView::storeRetirementTurn(std::int32_t turn)
{
    marrow::CMarrowDoc& doc = document_.doc();
    if (!doc.SetRetirementTurn(turn))
        return;
    retirementTurn_ = turn;
    retirementYear_ = doc.GetRetirementYear();
    document_.setModified(true);

    const QSignalBlocker turnBlocker(retirementTurnEdit_);
    const QSignalBlocker yearBlocker(retirementYearEdit_);
    retirementSpin_->setPosition(retirementTurn_);
    retirementTurnEdit_->setText(QString::number(retirementTurn_));
    retirementYearEdit_->setText(QString::number(retirementYear_));
}

void CMarrowView::OnChangeSeed()
{
    // Milliseconds since the system started, kept to 32 bits.
    QElapsedTimer clock;
    clock.start();
    document_.doc().SetRandomSeed(static_cast<std::uint32_t>(clock.msecsSinceReference()));
    document_.setModified(true);
}

void CMarrowView::OnMulti()
{
    if (readForm() == ReadResult::Stopped) {
        // The click was refused with a message; the box shows what the game keeps.
        const QSignalBlocker blocker(multiCheck_);
        multiCheck_->setChecked(multi_);
    }
    document_.doc().SetMulti(multi_);
    document_.setModified(true);
}

CMarrowView::CommitResult CMarrowView::CommitForm()
{
    // A refused box stops the commit, and with it the save or close that asked for it:
    // writing anything else than the user sees would be worse than writing nothing.
    if (readForm() == ReadResult::Stopped)
        return CommitResult::Refused;
    // Enter or leaving the box takes a typed turn; a save started from the box takes it too.
    takeTypedRetirementTurn();

    formVictoryFlags_ = 0;
    if (domination_)
        formVictoryFlags_ |= kDominationBit;
    if (diplomatic_)
        formVictoryFlags_ |= kDiplomaticBit;
    if (cultural_)
        formVictoryFlags_ |= kCulturalBit;
    if (spaceRace_)
        formVictoryFlags_ |= kSpaceRaceBit;
    if (conquest_)
        formVictoryFlags_ |= kConquestBit;
    if (formVictoryFlags_ != committedVictoryFlags_) {
        document_.doc().SetVictoryFlags(formVictoryFlags_);
        document_.setModified(true);
        committedVictoryFlags_ = formVictoryFlags_;
    }

    // The rows are shared by every form on the document: a choice that one form's commit
    // already applied is no longer pending here, so no exchange is ever repeated.
    if (playerChoicePending())
        document_.setModified(true);
    document_.doc().ApplyCivRows(document_.civRows());
    emit document_.civRowsChanged();
    return CommitResult::Committed;
}

void CMarrowView::OnUpdate(int hint)
{
    if (hint != 0)
        (void)CommitForm();
}

bool CMarrowView::eventFilter(QObject* watched, QEvent* event)
{
    // The gold box takes digits only from the keyboard, as the template's number style
    // does; editing keys and deleting stay free, also in a value such as -220 that came
    // with the file.
    if (watched == goldEdit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts such as Ctrl+A carry a letter too.
        const bool shortcut = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
        const QString text = key->text();
        const bool refused = !shortcut && std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.isPrint() && (c < u'0' || c > u'9');
        });
        if (refused)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CMarrowView::OnCivRowsChanged()
{
    const marrow::CVCI* row = selectedRow();
    if (row == nullptr)
        return;
    // Rewrite only what changed, so that the box being typed in keeps its text and cursor.
    if (row->Gold != lastGold_) {
        lastGold_ = gold_ = row->Gold;
        const QSignalBlocker blocker(goldEdit_);
        goldEdit_->setText(QString::number(gold_));
    }
    if (row->IsPlayer != isPlayer_) {
        isPlayer_ = row->IsPlayer;
        const QSignalBlocker blocker(playerCheck_);
        playerCheck_->setChecked(isPlayer_);
        playerCheck_->setEnabled(!isPlayer_ && playerChoiceOffered_);
    }
}
