/*
 * Carries file paths from a later start to the running editor over a local socket. handOver
 * resolves and encodes the paths, sends them and waits for the one-byte answer. On the other side
 * acceptConnections gathers bytes per socket and runs decode on the whole buffer after each
 * arrival, until the message is complete or invalid. A complete message is answered first and then
 * announced through filesReceived.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <memory>

namespace {

constexpr char kMagic[] = {'M', 'R', 'W', '1'};
// Four bytes of magic and four of length: 8.
constexpr qsizetype kHeaderSize = sizeof(kMagic) + sizeof(quint32);
// A peer that connects and never finishes its message is dropped after this.
constexpr int kConnectionTimeoutMs = 10000;
constexpr char kAccepted = 'A';

} // namespace

SingleInstanceServer::SingleInstanceServer(QObject* parent)
    : QObject(parent)
    , server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceServer::acceptConnections);
}

SingleInstanceServer::~SingleInstanceServer() = default;

QString SingleInstanceServer::defaultName()
{
    // Qt creates a missing runtime folder with mode 0700 and checks the owner of an
    // existing one, so no other user can plant a socket there.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("marrow.socket"));
    return QStringLiteral("marrow-") + qEnvironmentVariable("USER", QStringLiteral("user"));
}

bool SingleInstanceServer::listen(const QString& name)
{
    if (server_->listen(name))
        return true;
    // Only a name already in use is worth a second try; other errors are final.
    if (server_->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500))
        return false;  // another editor is alive and owns the name
    // Nobody answered, so the socket file is a leftover that would keep blocking listen.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

QByteArray SingleInstanceServer::encode(const QStringList& files)
{
    // "/a" and "/b" give a payload of 5 bytes and a message of 13.
    const QByteArray payload = files.join(QChar(u'\0')).toUtf8();
    QByteArray message(kMagic, sizeof(kMagic));
    quint32 size = 0;
    qToBigEndian(static_cast<quint32>(payload.size()), &size);
    message.append(reinterpret_cast<const char*>(&size), sizeof(size));
    message.append(payload);
    return message;
}

SingleInstanceServer::Decoded SingleInstanceServer::decode(const QByteArray& bytes, QStringList& files)
{
    // Compares only as much of the magic as has arrived: "MR" may still become valid and is
    // Incomplete, "MX" is Invalid at once.
    const qsizetype known = std::min<qsizetype>(bytes.size(), sizeof(kMagic));
    if (QByteArrayView(bytes).first(known) != QByteArrayView(kMagic, known))
        return Decoded::Invalid;
    if (bytes.size() < kHeaderSize)
        return Decoded::Incomplete;
    const quint32 size = qFromBigEndian<quint32>(bytes.constData() + sizeof(kMagic));
    // Checked before the payload is awaited, so an oversized length is refused from the header
    // alone. Exactly kMaxPayload is still accepted.
    if (size > static_cast<quint32>(kMaxPayload))
        return Decoded::Invalid;
    const qsizetype total = kHeaderSize + static_cast<qsizetype>(size);
    if (bytes.size() < total)
        return Decoded::Incomplete;
    // One message per connection: with a size of 5, a 14th byte makes it Invalid.
    if (bytes.size() > total)
        return Decoded::Invalid;
    // files is left untouched unless the message is complete.
    files.clear();
    if (size == 0)
        return Decoded::Complete;
    const QString text = QString::fromUtf8(bytes.constData() + kHeaderSize, static_cast<qsizetype>(size));
    for (const QString& path : text.split(QChar(u'\0'), Qt::SkipEmptyParts)) {
        // Paths relative to some other start's folder would mean nothing here.
        if (QDir::isAbsolutePath(path))
            files.append(QDir::cleanPath(path));
    }
    return Decoded::Complete;
}

// timeoutMs limits each single wait, not the whole exchange, so a call can take longer than that
// in total.
bool SingleInstanceServer::handOver(const QString& name, const QStringList& files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QStringList absolute;
    // Must be resolved here, against this process's current folder, since decode drops relative
    // paths.
    for (const QString& file : files)
        absolute.append(QDir::cleanPath(QDir::current().absoluteFilePath(file)));
    socket.write(encode(absolute));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    // The editor hangs up without an answer when it will not open the files.
    while (socket.bytesAvailable() == 0) {
        if (socket.state() != QLocalSocket::ConnectedState || !socket.waitForReadyRead(timeoutMs))
            break;
    }
    char answer = 0;
    // After a hang-up or timeout there is no byte to read, which counts as a refusal.
    const bool accepted = socket.read(&answer, 1) == 1 && answer == kAccepted;
    socket.abort();
    return accepted;
}

void SingleInstanceServer::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Shared by the handlers below; freed with them when the socket goes.
        auto buffer = std::make_shared<QByteArray>();
        auto finish = [socket]() {
            // Handlers are detached first, or the disconnected signal from abort would run process
            // again. deleteLater is used because this may run inside one of the socket's own
            // signals.
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        };
        auto process = [this, socket, buffer, finish]() {
            buffer->append(socket->readAll());
            QStringList files;
            switch (decode(*buffer, files)) {
            case Decoded::Incomplete:
                // A peer that has gone can send no more, so its partial message is given up;
                // otherwise the buffer waits for the next readyRead.
                if (socket->state() != QLocalSocket::ConnectedState)
                    finish();
                return;
            case Decoded::Invalid:
                finish();
                return;
            case Decoded::Complete:
                // Closing without the answer byte makes handOver return false in the other start.
                if (accepting_ && !accepting_()) {
                    finish();
                    return;
                }
                socket->write(&kAccepted, 1);
                // abort discards unsent data, so the answer has to be pushed out before finish.
                socket->flush();
                finish();
                // Emitted last, so that slow slots do not keep the other start waiting for its
                // answer.
                emit filesReceived(files);
                return;
            }
        };
        QTimer::singleShot(kConnectionTimeoutMs, socket, finish);
        connect(socket, &QLocalSocket::readyRead, this, process);
        connect(socket, &QLocalSocket::disconnected, this, process);
        // Data or a hang-up may have come before the handlers were connected, and no further
        // signal would report it.
        if (socket->bytesAvailable() > 0 || socket->state() != QLocalSocket::ConnectedState)
            QTimer::singleShot(0, socket, process);
    }
}
