/*
 * Defines the dark and light colour sets, blends between sets and picks the colour for a status.
 * Each set is built once and then shared by reference. The member list in lerp and the lists in
 * values and tokenNames must each cover all the tokens, and equality of sets rests on values.
 */
#include "core/theme/tamber_colors.h"

#include <algorithm>
#include <cmath>

namespace {

// Takes 0xAARRGGBB. fromRgba keeps the alpha byte, which the QColor constructor for a QRgb would
// ignore.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

TamberColors makeDark() {
    TamberColors c;
    c.surface = argb(0xFF16140F);
    c.background = argb(0xFF16140F);
    c.card = argb(0xFF221F19);
    c.raised = argb(0xFF2A2620);
    c.ink = argb(0xFFF2EEE7);
    c.inkMuted = argb(0xFFA9A297);
    c.inkFaint = argb(0xFF6C665C);
    // The ink colour at alpha 0x33, 51 of 255 or 20%; fill is the same ink at about 12%.
    c.hairline = argb(0x33F2EEE7);
    c.fill = argb(0x1FF2EEE7);
    c.accent = argb(0xFFFF5A36);
    c.onAccent = argb(0xFF16140F);
    c.success = argb(0xFF3FC266);
    c.info = argb(0xFF4DA3FF);
    c.danger = argb(0xFFFF6A5E);
    c.neutral = argb(0xFFA9A297);
    // The background colour at alpha 0xE6, about 90%, so a little of what lies beneath shows
    // through. Change it together with background.
    c.bar = argb(0xE616140F);
    return c;
}

TamberColors makeLight() {
    TamberColors c;
    c.surface = argb(0xFFF7F6F2);
    c.background = argb(0xFFF2EEE7);
    c.card = argb(0xFFFFFFFF);
    c.raised = argb(0xFFFFFFFF);
    c.ink = argb(0xFF16140F);
    c.inkMuted = argb(0xFF5E584E);
    c.inkFaint = argb(0xFFA29C91);
    c.hairline = argb(0x2416140F);
    c.fill = argb(0x1216140F);
    c.accent = argb(0xFFC93512);
    c.onAccent = argb(0xFFFFFFFF);
    c.success = argb(0xFF1E7B3B);
    c.info = argb(0xFF0A5FC2);
    c.danger = argb(0xFFC4261B);
    c.neutral = argb(0xFF6E6A62);
    c.bar = argb(0xE6F2EEE7);
    return c;
}

// Rounds to the nearest step: 0 to 255 at 0.5 gives 128. The clamp keeps a t outside 0 to 1 in
// range: 200 to 255 at 1.5 gives 283, cut to 255.
int mix(int a, int b, double t) { return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255); }

QColor mixColor(const QColor &a, const QColor &b, double t) {
    return QColor(mix(a.red(), b.red(), t), mix(a.green(), b.green(), t), mix(a.blue(), b.blue(), t),
                  mix(a.alpha(), b.alpha(), t));
}

}  // namespace

const TamberColors &TamberColors::dark() {
    // Built on the first call and alive until the program ends, so the reference can be kept.
    static const TamberColors c = makeDark();
    return c;
}

const TamberColors &TamberColors::light() {
    static const TamberColors c = makeLight();
    return c;
}

QColor TamberColors::forStatus(const QString &status) const {
    if (status == QLatin1String("published"))
        return success;
    if (status == QLatin1String("scheduled") || status == QLatin1String("publishing"))
        return info;
    if (status == QLatin1String("failed"))
        return danger;
    // Unknown and empty statuses end up here.
    return neutral;
}

TamberColors TamberColors::lerp(const TamberColors *other, double t) const {
    if (!other)
        return *this;
    TamberColors r;
    // Pointers to members let one loop blend all tokens. A token left out of this list would stay
    // an invalid colour in the result.
    QColor TamberColors::*members[] = {
        &TamberColors::surface, &TamberColors::background, &TamberColors::card,     &TamberColors::raised,
        &TamberColors::ink,     &TamberColors::inkMuted,   &TamberColors::inkFaint, &TamberColors::hairline,
        &TamberColors::fill,    &TamberColors::accent,     &TamberColors::onAccent, &TamberColors::success,
        &TamberColors::info,    &TamberColors::danger,     &TamberColors::neutral,  &TamberColors::bar};
    for (auto m : members)
        r.*m = mixColor(this->*m, other->*m, t);
    return r;
}

// The order must match tokenNames, since the two lists are paired by index. A token missing here
// would also be ignored by operator==.
QList<QColor> TamberColors::values() const {
    return {surface, background, card,     raised,  ink,  inkMuted, inkFaint, hairline,
            fill,    accent,     onAccent, success, info, danger,   neutral,  bar};
}

QStringList TamberColors::tokenNames() {
    return {"surface", "background", "card",     "raised",  "ink",  "inkMuted", "inkFaint", "hairline",
            "fill",    "accent",     "onAccent", "success", "info", "danger",   "neutral",  "bar"};
}
