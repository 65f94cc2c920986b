#pragma once
// Dialog units: the form keeps its template's geometry, scaled by its font
// (a horizontal unit is a quarter of the average character width, a vertical unit an
// eighth of the character height), so it looks the same with any desktop font.

#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QString>

struct DialogRect {
    int x;
    int y;
    int width;
    int height;
};

class DialogUnits {
public:
    explicit DialogUnits(const QFontMetrics& metrics)
        // The average over the Latin letters, as dialog templates measure their font;
        // the font's own average width is unreliable for proportional fonts.
        : baseX_((metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2)
        , baseY_(metrics.height())
    {
    }

    [[nodiscard]] int x(int units) const { return scale(units, baseX_, 4); }
    [[nodiscard]] int y(int units) const { return scale(units, baseY_, 8); }
    [[nodiscard]] QRect rect(const DialogRect& r) const
    {
        const int left = x(r.x);
        const int top = y(r.y);
        return {left, top, x(r.x + r.width) - left, y(r.y + r.height) - top};
    }
    [[nodiscard]] QSize size(int width, int height) const { return {x(width), y(height)}; }

private:
    // units * base / divisor, rounded to the nearest pixel.
    [[nodiscard]] static int scale(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

    int baseX_;
    int baseY_;
};
