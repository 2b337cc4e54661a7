#include "core/theme/theme.h"

#include "base/logging.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSEngine>

#include "core/theme/desktop_appearance.h"

namespace theme {

namespace {

// The brand orange, fixed in both brightnesses.
const QColor brandOrange = QColor::fromRgba(0xFFFF5A36);

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

}  // namespace

TamberTheme buildTheme(bool dark) {
    TamberTheme t;
    t.dark = dark;
    t.colors = dark ? TamberColors::dark() : TamberColors::light();
    t.text = _textFor(t.colors);
    const auto &c = t.colors;
    t.focusColor = withAlpha(brandOrange, 0.35);
    t.hoverColor = c.fill;
    t.selectionColor = withAlpha(c.accent, 0.25);
    t.onError = Qt::white;
    t.menuShadow = withAlpha(Qt::black, 0.12);
    t.tooltipColor = withAlpha(c.ink, 0.88);
    t.tooltipText = t.text.caption.withColor(c.surface);
    t.noticeColor = c.ink;
    t.noticeText = t.text.callout.withColor(c.surface);
    t.hintText = t.text.body.withColor(c.inkMuted);
    t.tabLabel = t.text.footnote.withSize(10).withWeight(500);
    t.navTitle = t.text.bodyStrong;
    t.navLargeTitle = t.text.largeTitle;
    t.segmentThumb = dark ? QColor::fromRgba(0xFF636366) : QColor(Qt::white);
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS) || defined(Q_OS_ANDROID)
    t.pageTransition = QStringLiteral("slide");
#else
    t.pageTransition = QStringLiteral("fade");
#endif
    return t;
}

int listSystemFonts() { return int(QFontDatabase::families().size()); }

int loadFonts() {
    static int loaded = -1;
    if (loaded >= 0)
        return loaded;
    loaded = 0;
    // The system's fonts first: of two faces with one family name the one
    // registered last is drawn, and a system copy of a bundled family (the
    // icons' compressed web font, say) costs far more to open than ours.
    listSystemFonts();
    // Only the kit asks for these families, and nothing of the kit is laid
    // out yet: without the change signal the windows skip laying out all
    // their text again, with fresh font engines, on their next frame.
    const QSignalBlocker quiet(QGuiApplication::instance());
    const char *files[] = {
        "SchibstedGrotesk-Bold.ttf", "SchibstedGrotesk-ExtraBold.ttf", "IBMPlexMono-Regular.ttf",
        "IBMPlexMono-Medium.ttf",    "MaterialIcons-Regular.ttf",
    };
    QStringList grotesk, mono;
    for (const char *f : files) {
        const QString path = QStringLiteral(":/qt/qml/Marrowby/assets/fonts/") + QLatin1String(f);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCWarning(lcKit).noquote() << "Font not loaded:" << path;
            continue;
        }
        ++loaded;
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (family.startsWith(QLatin1String("Schibsted")))
                grotesk << family;
            if (family.startsWith(QLatin1String("IBM Plex Mono")))
                mono << family;
        }
    }
    // The files name their families with spaces; the styles use the names
    // without, so map one onto the other.
    grotesk.removeDuplicates();
    mono.removeDuplicates();
    if (!grotesk.isEmpty())
        QFont::insertSubstitutions(QString::fromLatin1(displayFamily), grotesk);
    if (!mono.isEmpty())
        QFont::insertSubstitutions(QString::fromLatin1(monoFamily), mono);
    return loaded;
}

int openFontEngines() {
    // What a signed-in start's first screen (sidebar, calendar, the day's
    // list) draws with: the plain styles, the small ones at the weights of
    // its labels, badges and day markers, the large title, the chips'
    // times, the sidebar's lockup and avatar initials, and its icon sizes.
    const TamberText text = buildTheme(false).text;
    QList<QFont> fonts;
    for (const TamberTextStyle &style : {text.largeTitle, text.headline, text.bodyStrong, text.body, text.mono})
        fonts << style.font();
    for (const TamberTextStyle &style : {text.callout, text.caption, text.footnote}) {
        fonts << style.font();
        fonts << style.withWeight(500).font();
        fonts << style.withWeight(600).font();
    }
    fonts << text.mono.withSize(text.footnote.size).font();
    fonts << text.title2.withSize(19.68).withWeight(800).font();
    QFont initials;
    initials.setPixelSize(8);
    initials.setWeight(QFont::DemiBold);
    fonts << initials;
    for (int size : {11, 13, 14, 17, 18, 20, 22}) {
        QFont icons(QString::fromLatin1(iconFamily));
        icons.setPixelSize(size);
        fonts << icons;
    }
    for (const QFont &font : std::as_const(fonts))
        QFontMetricsF(font).height();
    return int(fonts.size());
}

}  // namespace theme

TamberThemeX *TamberThemeX::instance() {
    static auto *self = new TamberThemeX();
    return self;
}

TamberThemeX *TamberThemeX::create(QQmlEngine *, QJSEngine *) {
    auto *self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

TamberThemeX::TamberThemeX() : _light(theme::buildTheme(false)), _dark(theme::buildTheme(true)) {
    theme::loadFonts();
    _lastDark = dark();
    connect(DesktopAppearance::instance(), &DesktopAppearance::prefersDarkChanged, this, &TamberThemeX::_update);
}

void TamberThemeX::setMode(const QString &mode) {
    const QString m =
        (mode == QLatin1String("light") || mode == QLatin1String("dark")) ? mode : QStringLiteral("system");
    if (m == _mode)
        return;
    _mode = m;
    emit modeChanged();
    _update();
}

bool TamberThemeX::dark() const {
    if (_mode == QLatin1String("dark"))
        return true;
    if (_mode == QLatin1String("light"))
        return false;
    return DesktopAppearance::instance()->prefersDark();
}

const TamberTheme &TamberThemeX::theme() const { return dark() ? _dark : _light; }

void TamberThemeX::_update() {
    const bool d = dark();
    if (d == _lastDark)
        return;
    _lastDark = d;
    emit themeChanged();
}
