/*
 * Exposes the active theme to QML as two singletons, one for colours and one for text styles.
 * Neither holds a copy of the theme: each getter asks TamberThemeX again, so a read gives the
 * value of that moment. The properties of a class share a single `changed` signal, which makes
 * bindings re-read the tokens they use. A new token needs a property and a getter here besides its
 * member in TamberColors or TamberText.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "core/theme/theme.h"

// Forward declarations are enough, since the engines appear only as pointers.
class QQmlEngine;
class QJSEngine;

// The current theme's colour tokens for QML, one property each: `TamberColors.ink`.
class TamberColorsCurrent : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TamberColors)
    QML_SINGLETON
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor raised READ raised NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor inkMuted READ inkMuted NOTIFY changed)
    Q_PROPERTY(QColor inkFaint READ inkFaint NOTIFY changed)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor info READ info NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor neutral READ neutral NOTIFY changed)
    Q_PROPERTY(QColor bar READ bar NOTIFY changed)
    Q_PROPERTY(TamberColors current READ current NOTIFY changed)

public:
    // The QML engine gets the singleton through this factory, because the constructor is private.
    static TamberColorsCurrent *create(QQmlEngine *, QJSEngine *);
    // Returns the whole set by value: a view that stores it keeps a snapshot, while a binding on
    // the property is evaluated again on `changed`.
    TamberColors current() const { return TamberThemeX::instance()->colors(); }
    // The same colour as background in the dark set but not in the light one, so the two are not
    // interchangeable.
    QColor surface() const { return TamberThemeX::instance()->theme().colors.surface; }
    QColor background() const { return TamberThemeX::instance()->theme().colors.background; }
    QColor card() const { return TamberThemeX::instance()->theme().colors.card; }
    // Equal to card in the light set, where both are white; a lighter shade than card in the dark
    // set.
    QColor raised() const { return TamberThemeX::instance()->theme().colors.raised; }
    QColor ink() const { return TamberThemeX::instance()->theme().colors.ink; }
    QColor inkMuted() const { return TamberThemeX::instance()->theme().colors.inkMuted; }
    QColor inkFaint() const { return TamberThemeX::instance()->theme().colors.inkFaint; }
    // Translucent in both sets, as are fill and bar, so the colour on screen depends on what lies
    // beneath.
    QColor hairline() const { return TamberThemeX::instance()->theme().colors.hairline; }
    QColor fill() const { return TamberThemeX::instance()->theme().colors.fill; }
    QColor accent() const { return TamberThemeX::instance()->theme().colors.accent; }
    // Near-black in the dark set and white in the light one, so it has to come from the same set
    // as the accent it is paired with.
    QColor onAccent() const { return TamberThemeX::instance()->theme().colors.onAccent; }
    QColor success() const { return TamberThemeX::instance()->theme().colors.success; }
    QColor info() const { return TamberThemeX::instance()->theme().colors.info; }
    QColor danger() const { return TamberThemeX::instance()->theme().colors.danger; }
    // Matches inkMuted in the dark set only. forStatus also falls back to it.
    QColor neutral() const { return TamberThemeX::instance()->theme().colors.neutral; }
    QColor bar() const { return TamberThemeX::instance()->theme().colors.bar; }
    // The colour of a post or target status.
    Q_INVOKABLE QColor forStatus(const QString &status) const { return current().forStatus(status); }

signals:
    // Does not say which token changed; listeners read the getters again.
    void changed();

private:
    TamberColorsCurrent();
};

// The current theme's text styles for QML: `TamberText.body`; drawn with StyledText.
class TamberTextCurrent : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TamberText)
    QML_SINGLETON
    Q_PROPERTY(TamberTextStyle display READ display NOTIFY changed)
    Q_PROPERTY(TamberTextStyle mono READ mono NOTIFY changed)
    Q_PROPERTY(TamberTextStyle largeTitle READ largeTitle NOTIFY changed)
    Q_PROPERTY(TamberTextStyle title1 READ title1 NOTIFY changed)
    Q_PROPERTY(TamberTextStyle title2 READ title2 NOTIFY changed)
    Q_PROPERTY(TamberTextStyle headline READ headline NOTIFY changed)
    Q_PROPERTY(TamberTextStyle bodyStrong READ bodyStrong NOTIFY changed)
    Q_PROPERTY(TamberTextStyle body READ body NOTIFY changed)
    Q_PROPERTY(TamberTextStyle callout READ callout NOTIFY changed)
    Q_PROPERTY(TamberTextStyle caption READ caption NOTIFY changed)
    Q_PROPERTY(TamberTextStyle footnote READ footnote NOTIFY changed)
    Q_PROPERTY(TamberText current READ current NOTIFY changed)

public:
    static TamberTextCurrent *create(QQmlEngine *, QJSEngine *);
    // The styles carry their own colour, so a new colour set means a new text set too, even where
    // sizes and weights stay the same.
    TamberText current() const { return TamberThemeX::instance()->text(); }
    TamberTextStyle display() const { return TamberThemeX::instance()->theme().text.display; }
    // The one style for which _textFor sets tabularFigures.
    TamberTextStyle mono() const { return TamberThemeX::instance()->theme().text.mono; }
    TamberTextStyle largeTitle() const { return TamberThemeX::instance()->theme().text.largeTitle; }
    TamberTextStyle title1() const { return TamberThemeX::instance()->theme().text.title1; }
    TamberTextStyle title2() const { return TamberThemeX::instance()->theme().text.title2; }
    TamberTextStyle headline() const { return TamberThemeX::instance()->theme().text.headline; }
    TamberTextStyle bodyStrong() const { return TamberThemeX::instance()->theme().text.bodyStrong; }
    // Shares size 14 and line height 19 with bodyStrong; only the weight differs, so switching
    // between them keeps the line height.
    TamberTextStyle body() const { return TamberThemeX::instance()->theme().text.body; }
    TamberTextStyle callout() const { return TamberThemeX::instance()->theme().text.callout; }
    TamberTextStyle caption() const { return TamberThemeX::instance()->theme().text.caption; }
    TamberTextStyle footnote() const { return TamberThemeX::instance()->theme().text.footnote; }

signals:
    void changed();

private:
    // Connects to the theme's signal, without which bindings would keep their first values.
    TamberTextCurrent();
};
