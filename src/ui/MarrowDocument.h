#pragma once
// The application's side of one open save: the core document, the civilisation rows
// that every form on it shares, and the Qt signals that relay the document's state.

#include "document/CivRows.h"
#include "document/CMarrowDoc.h"

#include <QObject>
#include <QString>

#include <vector>

class MarrowDocument : public QObject {
    Q_OBJECT
public:
    explicit MarrowDocument(QObject* parent = nullptr);
    ~MarrowDocument() override;

    [[nodiscard]] marrow::CMarrowDoc& doc() noexcept { return doc_; }
    [[nodiscard]] const marrow::CMarrowDoc& doc() const noexcept { return doc_; }

    // Rows shared by all forms on this document, so that a commit from one form is
    // never repeated by another and each shows the gold as it stands.
    [[nodiscard]] std::vector<marrow::CVCI>& civRows() noexcept { return rows_; }
    // Fills the rows from the records the first time a form asks; later forms share them.
    void ensureCivRows();

    [[nodiscard]] QString path() const { return path_; }
    void setPath(const QString& path);
    // The file name shown in titles and prompts.
    [[nodiscard]] QString title() const;

    [[nodiscard]] bool isModified() const noexcept { return doc_.IsModified(); }
    void setModified(bool modified) { doc_.SetModifiedFlag(modified); }

    // The code page the race names are shown in: chosen for this document only, never
    // remembered, never a change to the file.
    [[nodiscard]] marrow::NameEncoding raceNameEncoding() const noexcept { return doc_.RaceNameEncoding(); }
    void setRaceNameEncoding(marrow::NameEncoding encoding);

    // Notifies every form: hint 1 asks each to commit its values into the records.
    void updateAllViews(int hint);

signals:
    void modifiedChanged(bool modified);
    void pathChanged(const QString& path);
    void updateRequested(int hint);
    // The shared rows changed (gold typed or player chosen in one form, or a commit).
    void civRowsChanged();
    // The race names are to be shown in another code page.
    void raceNamesChanged();

private:
    marrow::CMarrowDoc doc_;
    std::vector<marrow::CVCI> rows_;
    bool rowsFilled_ = false;
    QString path_;
};
