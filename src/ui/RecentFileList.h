#pragma once
// The most recently opened files, newest first, without duplicates, kept in the
// settings store as soon as they change so that a crash does not lose them.

#include <QObject>
#include <QStringList>

class RecentFileList : public QObject {
    Q_OBJECT
public:
    explicit RecentFileList(QObject* parent = nullptr);

    // Reads the list from the settings store, replacing what is held.
    void load();
    // Puts path first, dropping an older entry of it and the oldest beyond capacity.
    void add(const QString& path);
    void remove(const QString& path);

    [[nodiscard]] const QStringList& paths() const noexcept { return paths_; }
    [[nodiscard]] static int capacity() noexcept;

signals:
    void changed();

private:
    void store() const;

    QStringList paths_;
};
