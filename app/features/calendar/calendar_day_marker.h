#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QMetaObject>
#include <QQuickItem>

class QVariantAnimation;

// A day cell's number on its circle. The colours fade into a new value
// (280 ms on the kit's spring, none under reduced motion) as a Behavior
// would, but the fades are made only for a marker whose colours change,
// not for every cell of every page.
class CalendarDayMarker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int day READ day WRITE setDay NOTIFY dayChanged)
    // Today or selected: the number in the semibold weight.
    Q_PROPERTY(bool strong READ strong WRITE setStrong NOTIFY strongChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)

public:
    static inline int fadeMs = 280;

    explicit CalendarDayMarker(QQuickItem *parent = nullptr);
    ~CalendarDayMarker() override;

    int day() const { return _day; }
    void setDay(int day);
    bool strong() const { return _strong; }
    void setStrong(bool strong);
    QColor fillColor() const { return _fill; }
    void setFillColor(const QColor &color);
    QColor textColor() const { return _ink; }
    void setTextColor(const QColor &color);
    // Takes the face declared inside the marker, in its colours and number;
    // done as the marker is completed, or before by what made it.
    void takeDeclared();

signals:
    void dayChanged();
    void strongChanged();
    void fillColorChanged();
    void textColorChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // A part whose colour fades, and its fade once it has had one.
    struct Shade {
        QObject *part = nullptr;
        QVariantAnimation *fade = nullptr;
    };

    void _make();
    void _adopt(QQuickItem *circle);
    void _restyle();
    void _place();
    void _show(Shade &shade, const QColor &to);

    int _day = 0;
    bool _strong = false;
    QColor _fill;
    QColor _ink;
    QQuickItem *_circle = nullptr;
    QQuickItem *_number = nullptr;
    Shade _fillShade;
    Shade _inkShade;
    QMetaObject::Connection _themeLink;
};
