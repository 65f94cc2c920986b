#include "MarrowDocument.h"

#include "text/RaceNameText.h"

#include <QFileInfo>

MarrowDocument::MarrowDocument(QObject* parent)
    : QObject(parent)
{
    doc_.SetModifiedCallback([this](bool modified) { emit modifiedChanged(modified); });
    changeObserver_ = doc_.AddChangeObserver([this](const marrow::DocumentChange& change) { emit changed(change); });
}

MarrowDocument::~MarrowDocument()
{
    // The core must not call back into a half-destroyed QObject.
    doc_.SetModifiedCallback({});
    doc_.RemoveChangeObserver(changeObserver_);
    // The model refers to the document; it goes first.
    form_.reset();
}

marrow::FormModel& MarrowDocument::form()
{
    if (!form_) {
        form_ = std::make_unique<marrow::FormModel>(doc_, marrow::raceNameUtf8);
    }
    return *form_;
}

void MarrowDocument::setPath(const QString& path)
{
    if (path == path_)
        return;
    path_ = path;
    emit pathChanged(path_);
}

QString MarrowDocument::title() const
{
    return QFileInfo(path_).fileName();
}

void MarrowDocument::setRaceNameEncoding(marrow::NameEncoding encoding)
{
    if (encoding == doc_.RaceNameEncoding())
        return;
    doc_.SetRaceNameEncoding(encoding);
    // Every window shows the names from the model's announcement.
    if (form_)
        form_->refreshNames();
    emit raceNamesChanged();
}

void MarrowDocument::updateAllViews(int hint)
{
    emit updateRequested(hint);
}
