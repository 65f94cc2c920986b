#pragma once
// How the form and its spin read a number from an edit box: blanks and tabs around an
// optionally signed decimal integer; a value beyond 32 bits reads as the nearest bound.

#include <QStringView>

#include <cstdint>
#include <limits>
#include <optional>

// Empty text, trailing junk, and a zero whose text does not start with the digit 0
// ("-0", "+0") are not integers.
[[nodiscard]] inline std::optional<std::int32_t> parseFormInteger(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;

    const QChar first = text[begin];
    qsizetype at = begin;
    bool negative = false;
    if (first == u'+' || first == u'-') {
        negative = first == u'-';
        ++at;
    }
    if (at == end)
        return std::nullopt;

    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    for (; at < end; ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Past the 32-bit range the value only saturates; stop growing it.
        if (magnitude <= kMax + 1)
            magnitude = magnitude * 10 + (c - u'0');
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value == 0 && first != u'0')
        return std::nullopt;
    if (value > kMax)
        return static_cast<std::int32_t>(kMax);
    if (value < kMin)
        return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}
