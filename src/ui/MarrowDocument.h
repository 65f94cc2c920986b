#pragma once
// The application's side of one open save: the core document, the form model that every
// window on it shares, and the Qt signals that relay the document's state.

#include "document/CMarrowDoc.h"
#include "document/FormModel.h"

#include <QObject>
#include <QString>

#include <memory>

class MarrowDocument : public QObject {
    Q_OBJECT
public:
    explicit MarrowDocument(QObject* parent = nullptr);
    ~MarrowDocument() override;

    [[nodiscard]] marrow::CMarrowDoc& doc() noexcept { return doc_; }
    [[nodiscard]] const marrow::CMarrowDoc& doc() const noexcept { return doc_; }

    // The form model of this document, shared by all its windows: built from the
    // records the first time a form asks, with Qt's decoder for the race names.
    [[nodiscard]] marrow::FormModel& form();

    [[nodiscard]] QString path() const { return path_; }
    void setPath(const QString& path);
    // The file name shown in titles and prompts.
    [[nodiscard]] QString title() const;

    [[nodiscard]] bool isModified() const noexcept { return doc_.IsModified(); }
    // false: the file now holds the document as it stands; true: it holds no state of it.
    void setModified(bool modified) { doc_.SetModifiedFlag(modified); }

    // The code page the race names are shown in: chosen for this document only, never
    // remembered, never a change to the file.
    [[nodiscard]] marrow::NameEncoding raceNameEncoding() const noexcept { return doc_.RaceNameEncoding(); }
    void setRaceNameEncoding(marrow::NameEncoding encoding);

    // Notifies every form: hint 1 asks each to take what is typed and not yet taken.
    void updateAllViews(int hint);

signals:
    // The document's one change event: a command executed, undone or redone.
    void changed(const marrow::DocumentChange& change);
    void modifiedChanged(bool modified);
    void pathChanged(const QString& path);
    void updateRequested(int hint);
    // The race names are to be shown in another code page.
    void raceNamesChanged();

private:
    marrow::CMarrowDoc doc_;
    std::unique_ptr<marrow::FormModel> form_;
    QString path_;
    int changeObserver_ = 0;
};
