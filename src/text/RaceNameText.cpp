#include "RaceNameText.h"

#include <QStringDecoder>

#include <string>

namespace marrow {

QString raceNameText(std::string_view stored, NameEncoding encoding)
{
    const std::string label(webLabel(encoding));
    QStringDecoder decoder(label.c_str());
    const QByteArrayView bytes(stored.data(), static_cast<qsizetype>(stored.size()));
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

QString raceNameLabel(std::string_view stored, NameEncoding encoding)
{
    QString text = raceNameText(stored, encoding);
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
