#pragma once

#include "core/theme/tamber_text.h"

#include <QColor>
#include <QString>

class QObject;
class QQuickItem;

// What the day cells' C++ items share: their parts are small QML views of
// this module with nothing bound, made once per cell and then written from
// C++ (a binding per part would cost more than the part).
namespace calendar_parts {

// A new part from the view `view` of this module, a child of `parent`, in
// `parent`'s context; null when it cannot be made. `prepare` runs before the
// part is completed, so what it sets is laid out once.
QQuickItem *make(QQuickItem *parent, const QString &view, void (*prepare)(QQuickItem *, void *) = nullptr,
                 void *data = nullptr);

// A Text part drawn in a kit style, as StyledText draws it; or only in its
// font and line height, its colour drawn apart.
void applyStyle(QObject *text, const TamberTextStyle &style);
void applyFont(QObject *text, const TamberTextStyle &style);
void setText(QObject *text, const QString &value);
QFont fontOf(const QObject *text);
// A Rectangle part's or a Text part's colour.
void setColor(QObject *item, const QColor &color);

// Where an item of length `inner` starts when centred by anchors in one of
// length `outer`: on a whole pixel, as anchors place it.
qreal centred(qreal outer, qreal inner);

}  // namespace calendar_parts
