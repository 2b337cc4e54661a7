/*
 * Builds the text styles of a theme from its colours and turns a style into a QFont. _textFor
 * assembles the set with three helpers: _title for the display family, _style for interface text
 * and _mono for fixed-width text. Line height is stored as a ratio of the size, so the helpers
 * divide the pixel value they are given.
 */
#include "core/theme/tamber_text.h"

#include <cmath>

QFont TamberTextStyle::font() const {
    QFont f;
    // With no family set, the font keeps the application's default.
    if (!family.isEmpty())
        f.setFamilies({family});
    // Qt fonts take whole pixels; every size of the kit but one is whole.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    // Absolute spacing is in pixels, not a percentage of the glyph width.
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setKerning(true);
    return f;
}

TamberTextStyle TamberTextStyle::withColor(const QColor &c) const {
    auto s = *this;
    s.color = c;
    return s;
}

TamberTextStyle TamberTextStyle::withWeight(int w) const {
    auto s = *this;
    s.weight = w;
    return s;
}

// The line height scales along, from 14 on 19 to 28 on 38, but letter spacing is in pixels and
// stays as it was.
TamberTextStyle TamberTextStyle::withSize(double sz) const {
    auto s = *this;
    s.size = sz;
    return s;
}

TamberTextStyle TamberTextStyle::withLetterSpacing(double spacing) const {
    auto s = *this;
    s.letterSpacing = spacing;
    return s;
}

TamberTextStyle TamberTextStyle::withLineHeight(double lh) const {
    auto s = *this;
    // Stored relative to the current size, so call withSize first; a later withSize would scale
    // the line height again.
    s.height = lh / s.size;
    return s;
}

bool TamberTextStyle::operator==(const TamberTextStyle &o) const {
    return size == o.size && height == o.height && weight == o.weight && family == o.family &&
           letterSpacing == o.letterSpacing && color == o.color && tabularFigures == o.tabularFigures;
}

TamberText TamberText::lerp(const TamberText *other, double t) const {
    // Fonts are not blended: the whole set switches at once, and t = 0.5 already gives `other`.
    if (!other || t < 0.5)
        return *this;
    return *other;
}

// Same order as styleNames. operator== compares these lists, so a style left out would not count.
QList<TamberTextStyle> TamberText::values() const {
    return {display, mono, largeTitle, title1, title2, headline, bodyStrong, body, callout, caption, footnote};
}

QStringList TamberText::styleNames() {
    return {"display",    "mono", "largeTitle", "title1",  "title2",  "headline",
            "bodyStrong", "body", "callout",    "caption", "footnote"};
}

namespace theme {

TamberTextStyle _title(const QColor &color, double size, double lineHeight, int weight) {
    TamberTextStyle s;
    s.family = QString::fromLatin1(displayFamily);
    s.weight = weight;
    s.color = color;
    s.size = size;
    s.height = lineHeight / size;
    // Tightens in proportion to the size: 40 gives -1.6 pixels, 20 gives -0.8.
    s.letterSpacing = -0.04 * size;
    return s;
}

TamberTextStyle _style(int weight, const QColor &color, double size, double lineHeight) {
    TamberTextStyle s;
    s.weight = weight;
    s.color = color;
    s.size = size;
    s.height = lineHeight / size;
    // Tested from large to small, so the first match is the right band: 17 gives -0.43, 14 gives
    // -0.08 and 12 gives 0.
    if (size >= 28)
        s.letterSpacing = 0.36;
    else if (size >= 20)
        s.letterSpacing = 0.38;
    else if (size >= 17)
        s.letterSpacing = -0.43;
    else if (size >= 15)
        s.letterSpacing = -0.23;
    else if (size >= 13)
        s.letterSpacing = -0.08;
    else
        s.letterSpacing = 0;
    return s;
}

TamberTextStyle _mono(const QColor &color, double size) {
    TamberTextStyle s;
    s.family = QString::fromLatin1(monoFamily);
    s.weight = 500;
    s.color = color;
    s.size = size;
    s.height = 1.3;
    s.letterSpacing = 0;
    // Only a flag for whoever draws the text; font() does not apply it.
    s.tabularFigures = true;
    return s;
}

TamberText _textFor(const TamberColors &c) {
    TamberText t;
    t.display = _title(c.ink, 40, 40);
    t.mono = _mono(c.inkMuted, 12);
    t.largeTitle = _title(c.ink, 30, 34);
    t.title1 = _title(c.ink, 24, 28);
    // Passes 700 in place of the default title weight of 800.
    t.title2 = _title(c.ink, 20, 24, 700);
    t.headline = _style(600, c.ink, 17, 22);
    t.bodyStrong = _style(600, c.ink, 14, 19);
    t.body = _style(400, c.ink, 14, 19);
    t.callout = _style(400, c.inkMuted, 13, 18);
    t.caption = _style(400, c.inkMuted, 12, 16);
    t.footnote = _style(400, c.inkMuted, 11, 14);
    return t;
}

}  // namespace theme
