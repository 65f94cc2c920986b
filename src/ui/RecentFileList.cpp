/*
 * Holds the list in memory and mirrors it to QSettings. Paths are normalised on the way in, so
 * that comparing strings is enough to find duplicates. add and remove write the store before they
 * emit changed, while load only reads.
 */
#include "RecentFileList.h"

#include "SettingsKeys.h"

#include <QDir>
#include <QSettings>

namespace {

QString keyFor(int index)
{
    // Index 0 is stored as "File1", index 7 as "File8".
    return settings::kRecentFileKeyPrefix + QString::number(index + 1);
}

QString normalised(const QString& path)
{
    // Works on the text alone, without touching the disk: "/a/../b" becomes "/b".
    return QDir::cleanPath(path);
}

} // namespace

RecentFileList::RecentFileList(QObject* parent)
    : QObject(parent)
{
}

int RecentFileList::capacity() noexcept
{
    return settings::kRecentFileCount;
}

void RecentFileList::load()
{
    QSettings store(settings::kOrganization, settings::kApplication);
    store.beginGroup(settings::kRecentFileGroup);
    QStringList loaded;
    for (int i = 0; i < capacity(); ++i) {
        const QString path = normalised(store.value(keyFor(i)).toString());
        // Skipped values leave no gap: with only File1 and File3 set, they become entries 0 and 1.
        if (!path.isEmpty() && path != QLatin1String(".") && !loaded.contains(path))
            loaded.append(path);
    }
    store.endGroup();
    paths_ = loaded;
    emit changed();
}

void RecentFileList::add(const QString& path)
{
    const QString entry = normalised(path);
    if (entry.isEmpty())
        return;
    paths_.removeAll(entry);
    paths_.prepend(entry);
    while (paths_.size() > capacity())
        paths_.removeLast();
    store();
    emit changed();
}

void RecentFileList::remove(const QString& path)
{
    // An unknown path causes neither a write nor a signal.
    if (paths_.removeAll(normalised(path)) == 0)
        return;
    store();
    emit changed();
}

void RecentFileList::store() const
{
    QSettings store(settings::kOrganization, settings::kApplication);
    // Rewritten whole, so that a shorter list leaves no stale higher-numbered values.
    store.remove(settings::kRecentFileGroup);
    store.beginGroup(settings::kRecentFileGroup);
    for (int i = 0; i < paths_.size(); ++i)
        store.setValue(keyFor(i), paths_.at(i));
    store.endGroup();
}
