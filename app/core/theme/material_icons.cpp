#include "core/theme/material_icons.h"

#include <QFile>
#include <QJSEngine>
#include <cstring>

#include "core/theme/tamber_text.h"

MaterialIcons *MaterialIcons::instance() {
    static auto *self = new MaterialIcons();
    return self;
}

MaterialIcons *MaterialIcons::create(QQmlEngine *, QJSEngine *) {
    auto *self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

MaterialIcons::MaterialIcons() {
    QFile f(QStringLiteral(":/qt/qml/Marrowby/assets/fonts/MaterialIcons-Regular.codepoints"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Read on start, so scanned by hand: "name hex" lines, two thousand of them.
    const QByteArray text = f.readAll();
    _codepoints.reserve(text.count('\n') + 1);
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char *eol = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        const QByteArrayView line = QByteArrayView(p, eol - p).trimmed();
        p = eol + 1;
        const qsizetype space = line.indexOf(' ');
        if (space <= 0 || line.indexOf(' ', space + 1) >= 0)
            continue;
        bool ok = false;
        const uint cp = line.sliced(space + 1).toUInt(&ok, 16);
        if (ok)
            _codepoints.insert(QString::fromLatin1(line.first(space)), char32_t(cp));
    }
}

QString MaterialIcons::family() const { return QString::fromLatin1(theme::iconFamily); }

QString MaterialIcons::glyph(const QString &name) const {
    const auto it = _codepoints.constFind(name);
    if (it == _codepoints.constEnd())
        return {};
    const char32_t cp = *it;
    return QString::fromUcs4(&cp, 1);
}
