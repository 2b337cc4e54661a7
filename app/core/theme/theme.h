#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

#include "core/theme/tamber_colors.h"
#include "core/theme/tamber_text.h"

class QQmlEngine;
class QJSEngine;

// The complete theme of one brightness: the two token sets plus the settings
// that the kit's themed controls read (sheets, dialogs, menus, tooltips, notices,
// text fields, bars).
class TamberTheme {
    Q_GADGET
    QML_VALUE_TYPE(tamberTheme)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    Q_PROPERTY(TamberColors colors MEMBER colors CONSTANT)
    Q_PROPERTY(TamberText text MEMBER text CONSTANT)
    Q_PROPERTY(QColor focusColor MEMBER focusColor CONSTANT)
    Q_PROPERTY(QColor hoverColor MEMBER hoverColor CONSTANT)
    Q_PROPERTY(QColor selectionColor MEMBER selectionColor CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(double dividerThickness MEMBER dividerThickness CONSTANT)
    Q_PROPERTY(double sheetRadius MEMBER sheetRadius CONSTANT)
    Q_PROPERTY(double dragHandleWidth MEMBER dragHandleWidth CONSTANT)
    Q_PROPERTY(double dragHandleHeight MEMBER dragHandleHeight CONSTANT)
    Q_PROPERTY(double dialogRadius MEMBER dialogRadius CONSTANT)
    Q_PROPERTY(double menuRadius MEMBER menuRadius CONSTANT)
    Q_PROPERTY(QColor menuShadow MEMBER menuShadow CONSTANT)
    Q_PROPERTY(double menuElevation MEMBER menuElevation CONSTANT)
    Q_PROPERTY(QColor tooltipColor MEMBER tooltipColor CONSTANT)
    Q_PROPERTY(double tooltipRadius MEMBER tooltipRadius CONSTANT)
    Q_PROPERTY(int tooltipDelay MEMBER tooltipDelay CONSTANT)
    Q_PROPERTY(TamberTextStyle tooltipText MEMBER tooltipText CONSTANT)
    Q_PROPERTY(QColor noticeColor MEMBER noticeColor CONSTANT)
    Q_PROPERTY(TamberTextStyle noticeText MEMBER noticeText CONSTANT)
    Q_PROPERTY(double noticeRadius MEMBER noticeRadius CONSTANT)
    Q_PROPERTY(double fieldRadius MEMBER fieldRadius CONSTANT)
    Q_PROPERTY(double fieldInset MEMBER fieldInset CONSTANT)
    Q_PROPERTY(double fieldFocusBorder MEMBER fieldFocusBorder CONSTANT)
    Q_PROPERTY(TamberTextStyle hintText MEMBER hintText CONSTANT)
    Q_PROPERTY(TamberTextStyle tabLabel MEMBER tabLabel CONSTANT)
    Q_PROPERTY(TamberTextStyle navTitle MEMBER navTitle CONSTANT)
    Q_PROPERTY(TamberTextStyle navLargeTitle MEMBER navLargeTitle CONSTANT)
    Q_PROPERTY(QColor segmentThumb MEMBER segmentThumb CONSTANT)
    Q_PROPERTY(QString pageTransition MEMBER pageTransition CONSTANT)

public:
    bool dark = false;
    TamberColors colors;
    TamberText text;
    QColor focusColor, hoverColor, selectionColor, onError;
    double dividerThickness = 0.5;
    double sheetRadius = 24, dragHandleWidth = 36, dragHandleHeight = 5;
    double dialogRadius = 20;
    double menuRadius = 12;
    QColor menuShadow;
    double menuElevation = 8;
    QColor tooltipColor;
    double tooltipRadius = 6;
    int tooltipDelay = 600;
    TamberTextStyle tooltipText;
    QColor noticeColor;
    TamberTextStyle noticeText;
    double noticeRadius = 12;
    double fieldRadius = 12, fieldInset = 12, fieldFocusBorder = 1.5;
    TamberTextStyle hintText, tabLabel, navTitle, navLargeTitle;
    QColor segmentThumb;
    QString pageTransition;  // "slide" or "fade"
};

namespace theme {

// A pure function of the brightness.
TamberTheme buildTheme(bool dark);

// Registers the bundled font files and maps the kit's family names onto them.
// Returns the number of files loaded.
int loadFonts();

// Lists the system's fonts (fontconfig reads its configuration and caches),
// which loadFonts needs first; safe on any thread, and cheap once done.
// Returns the number of families.
int listSystemFonts();

// Opens the font engines a signed-in start's first screen asks for (fontconfig matches a
// face for each, much of a first layout's cost), so a start can do it while
// it waits for its views to compile. Engines are cached per thread: call it
// on the interface thread, after loadFonts. Returns the number of fonts.
int openFontEngines();

}  // namespace theme

// The current theme. Follows the desktop's colour scheme in "system" mode;
// "light" and "dark" pin it.
class TamberThemeX : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(TamberColors colors READ colors NOTIFY themeChanged)
    Q_PROPERTY(TamberText text READ text NOTIFY themeChanged)
    Q_PROPERTY(TamberTheme theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(TamberTheme lightTheme READ lightTheme CONSTANT)
    Q_PROPERTY(TamberTheme darkTheme READ darkTheme CONSTANT)

public:
    static TamberThemeX *instance();
    static TamberThemeX *create(QQmlEngine *, QJSEngine *);

    QString mode() const { return _mode; }
    void setMode(const QString &mode);
    bool dark() const;
    TamberColors colors() const { return theme().colors; }
    TamberText text() const { return theme().text; }
    const TamberTheme &theme() const;
    TamberTheme lightTheme() const { return _light; }
    TamberTheme darkTheme() const { return _dark; }

signals:
    void modeChanged();
    void themeChanged();

private:
    TamberThemeX();
    QString _mode = QStringLiteral("system");
    bool _lastDark = false;
    TamberTheme _light, _dark;
    void _update();
};
