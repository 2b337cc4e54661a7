#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QStringList>

// The sixteen colour tokens of one brightness. Views read the current set
// through TamberThemeX; the two sets are constants.
class TamberColors {
    Q_GADGET
    QML_VALUE_TYPE(tamberColors)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor card MEMBER card CONSTANT)
    Q_PROPERTY(QColor raised MEMBER raised CONSTANT)
    Q_PROPERTY(QColor ink MEMBER ink CONSTANT)
    Q_PROPERTY(QColor inkMuted MEMBER inkMuted CONSTANT)
    Q_PROPERTY(QColor inkFaint MEMBER inkFaint CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor onAccent MEMBER onAccent CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor info MEMBER info CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor neutral MEMBER neutral CONSTANT)
    Q_PROPERTY(QColor bar MEMBER bar CONSTANT)

public:
    QColor surface, background, card, raised, ink, inkMuted, inkFaint, hairline, fill, accent, onAccent, success, info,
        danger, neutral, bar;

    static const TamberColors &dark();
    static const TamberColors &light();

    // The colour of a post or target status; exact, case-sensitive match.
    Q_INVOKABLE QColor forStatus(const QString &status) const;

    // Channel-by-channel blend towards `other` (alpha included); this set when absent.
    TamberColors lerp(const TamberColors *other, double t) const;
    Q_INVOKABLE TamberColors blend(const TamberColors &other, double t) const { return lerp(&other, t); }

    // The tokens in their fixed order, with their names.
    QList<QColor> values() const;
    static QStringList tokenNames();

    bool operator==(const TamberColors &o) const { return values() == o.values(); }
    bool operator!=(const TamberColors &o) const { return !(*this == o); }
};
