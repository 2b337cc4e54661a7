#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include "core/theme/tamber_colors.h"

// One text style: what a Text needs to draw it (font, colour, fixed line height).
class TamberTextStyle {
    Q_GADGET
    QML_VALUE_TYPE(tamberTextStyle)
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(double size MEMBER size CONSTANT)
    Q_PROPERTY(double lineHeight READ lineHeight CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(QString family MEMBER family CONSTANT)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing CONSTANT)
    Q_PROPERTY(bool tabularFigures MEMBER tabularFigures CONSTANT)

public:
    double size = 14;
    double height = 1;  // line height as a ratio of the size, leading split evenly
    int weight = 400;
    QString family;  // empty: the platform's interface font
    double letterSpacing = 0;
    QColor color;
    bool tabularFigures = false;

    QFont font() const;
    double lineHeight() const { return size * height; }

    // Copies with one value changed; the line-height ratio is kept.
    Q_INVOKABLE TamberTextStyle withColor(const QColor &c) const;
    Q_INVOKABLE TamberTextStyle withWeight(int w) const;
    Q_INVOKABLE TamberTextStyle withSize(double s) const;
    Q_INVOKABLE TamberTextStyle withLetterSpacing(double spacing) const;
    Q_INVOKABLE TamberTextStyle withLineHeight(double lineHeight) const;

    bool operator==(const TamberTextStyle &o) const;
    bool operator!=(const TamberTextStyle &o) const { return !(*this == o); }
};

// The eleven text styles of one brightness.
class TamberText {
    Q_GADGET
    QML_VALUE_TYPE(tamberText)
    Q_PROPERTY(TamberTextStyle display MEMBER display CONSTANT)
    Q_PROPERTY(TamberTextStyle mono MEMBER mono CONSTANT)
    Q_PROPERTY(TamberTextStyle largeTitle MEMBER largeTitle CONSTANT)
    Q_PROPERTY(TamberTextStyle title1 MEMBER title1 CONSTANT)
    Q_PROPERTY(TamberTextStyle title2 MEMBER title2 CONSTANT)
    Q_PROPERTY(TamberTextStyle headline MEMBER headline CONSTANT)
    Q_PROPERTY(TamberTextStyle bodyStrong MEMBER bodyStrong CONSTANT)
    Q_PROPERTY(TamberTextStyle body MEMBER body CONSTANT)
    Q_PROPERTY(TamberTextStyle callout MEMBER callout CONSTANT)
    Q_PROPERTY(TamberTextStyle caption MEMBER caption CONSTANT)
    Q_PROPERTY(TamberTextStyle footnote MEMBER footnote CONSTANT)

public:
    TamberTextStyle display, mono, largeTitle, title1, title2, headline, bodyStrong, body, callout, caption, footnote;

    // This set before the halfway point (or with no other set), `other` from it on.
    TamberText lerp(const TamberText *other, double t) const;

    QList<TamberTextStyle> values() const;
    static QStringList styleNames();

    bool operator==(const TamberText &o) const { return values() == o.values(); }
    bool operator!=(const TamberText &o) const { return !(*this == o); }
};

namespace theme {

inline constexpr const char *displayFamily = "SchibstedGrotesk";
inline constexpr const char *monoFamily = "IBMPlexMono";
inline constexpr const char *iconFamily = "Material Icons";

TamberText _textFor(const TamberColors &colors);
TamberTextStyle _title(const QColor &color, double size, double lineHeight, int weight = 800);
TamberTextStyle _style(int weight, const QColor &color, double size, double lineHeight);
TamberTextStyle _mono(const QColor &color, double size);

}  // namespace theme
