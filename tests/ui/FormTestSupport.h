#pragma once
// Fixtures for the editor form's tests: a document loaded from a builder save, forms on
// it, a prompter that records every message, and helpers that drive the real widgets
// with mouse and key events.

#include "CMarrowView.h"
#include "MarrowDocument.h"
#include "PrompterTestSupport.h"
#include "support/SaveBuilder.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class FormUpDown;

// One document with its forms, filled as the shell fills them.
class FormFixture {
public:
    explicit FormFixture(const marrow::test::SavePlan& plan, int formCount = 1);
    explicit FormFixture(const marrow::test::ByteVector& save, int formCount = 1);

    // Adds another form on the same document ("New Window").
    CMarrowView& addForm();
    [[nodiscard]] CMarrowView& form(int index = 0) const { return *forms_.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] marrow::CMarrowDoc& doc() { return document.doc(); }

    // What the shell does before writing: every form commits. false: a form refused a box.
    bool commitAll();
    // Commits and writes the save as the shell's Save does.
    [[nodiscard]] marrow::test::ByteVector save();

    MarrowDocument document;
    uitest::ScriptedPrompter prompter;
    bool loaded = false;

private:
    std::vector<std::unique_ptr<CMarrowView>> forms_;
};

// Controls by their object names.
[[nodiscard]] QLineEdit* editBox(const CMarrowView& form, int id);
[[nodiscard]] QCheckBox* checkBox(const CMarrowView& form, int id);
[[nodiscard]] QListWidget* civList(const CMarrowView& form);
[[nodiscard]] FormUpDown* retirementSpin(const CMarrowView& form);

// User actions on the real widgets.
void clickCheckBox(QCheckBox* box);
void clickListRow(QListWidget* list, int row);
void clickSpinArrow(FormUpDown* spin, int delta);
// Replaces the whole text of a box by typing, one key at a time.
void retype(QLineEdit* box, const QString& text);
[[nodiscard]] QStringList listedNames(const QListWidget* list);

// Runs the events the form posted to itself (the spin's step).
void processPostedEvents();
