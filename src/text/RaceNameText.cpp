#include "RaceNameText.h"

#include <QStringDecoder>

namespace marrow {

QString raceNameText(std::string_view stored, NameEncoding encoding)
{
    QStringDecoder decoder(encoding == NameEncoding::Gbk ? "GBK" : "windows-1252");
    const QByteArrayView bytes(stored.data(), static_cast<qsizetype>(stored.size()));
    QString text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
    // Count characters, not UTF-16 units: a surrogate pair is one character.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            continue;
        if (characters == kMaxRaceNameCharacters) {
            text.truncate(i);
            break;
        }
        ++characters;
    }
    return text;
}

std::string raceNameUtf8(std::string_view stored, NameEncoding encoding)
{
    return raceNameText(stored, encoding).toStdString();
}

} // namespace marrow
