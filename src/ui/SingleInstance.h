#pragma once
// One editor per user: the running editor listens on a local socket in the user's
// private runtime folder; a later start hands its files over and exits.
//
// A hand-over is "MRW1", a 32-bit big-endian byte count and that many bytes of UTF-8:
// absolute paths separated by NUL, which no path can contain. The editor answers one
// byte 'A' when it takes the files; without that answer the later start opens its own
// window, so that no file is ever handed to an editor that will not open it.

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;

class SingleInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceServer(QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // The socket of the current user: in the runtime folder, which only they can enter.
    [[nodiscard]] static QString defaultName();

    // Starts listening; replaces a socket left behind by an editor that is gone.
    [[nodiscard]] bool listen(const QString& name);

    // Whether the editor will open files handed over now; without one, it always will.
    void setAccepting(std::function<bool()> accepting) { accepting_ = std::move(accepting); }

    // The later start's side: false when no editor is listening on name or it did not
    // take the files.
    [[nodiscard]] static bool handOver(const QString& name, const QStringList& files, int timeoutMs = 3000);

    // Protocol, exposed for tests.
    [[nodiscard]] static QByteArray encode(const QStringList& files);
    enum class Decoded { Incomplete, Complete, Invalid };
    [[nodiscard]] static Decoded decode(const QByteArray& bytes, QStringList& files);
    static constexpr qsizetype kMaxPayload = 1 << 20;

signals:
    // Absolute paths handed over by another start (possibly none: just come forward).
    void filesReceived(const QStringList& files);

private:
    void acceptConnections();

    QLocalServer* server_;
    std::function<bool()> accepting_;
};
