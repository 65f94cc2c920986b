#include "MarrowDocument.h"

#include <QFileInfo>

MarrowDocument::MarrowDocument(QObject* parent)
    : QObject(parent)
{
    doc_.SetModifiedCallback([this](bool modified) { emit modifiedChanged(modified); });
}

MarrowDocument::~MarrowDocument()
{
    // The core must not call back into a half-destroyed QObject.
    doc_.SetModifiedCallback({});
}

void MarrowDocument::ensureCivRows()
{
    if (rowsFilled_)
        return;
    (void)doc_.FillCivRows(rows_);
    rowsFilled_ = true;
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
    emit raceNamesChanged();
}

void MarrowDocument::updateAllViews(int hint)
{
    emit updateRequested(hint);
}
