#include "core/theme/material_icons.h"

#include <QFile>
#include <QJSEngine>

#include "core/theme/tamber_text.h"

MaterialIcons* MaterialIcons::instance() {
    static auto* self = new MaterialIcons();
    return self;
}

MaterialIcons* MaterialIcons::create(QQmlEngine*, QJSEngine*) {
    auto* self = instance();
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

MaterialIcons::MaterialIcons() {
    QFile f(QStringLiteral(":/qt/qml/Marrowby/assets/fonts/MaterialIcons-Regular.codepoints"));
    if (!f.open(QIODevice::ReadOnly)) return;
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() != 2) continue;
        bool ok = false;
        const uint cp = parts[1].toUInt(&ok, 16);
        if (ok) _codepoints.insert(QString::fromLatin1(parts[0]), char32_t(cp));
    }
}

QString MaterialIcons::family() const { return QString::fromLatin1(theme::iconFamily); }

QString MaterialIcons::glyph(const QString& name) const {
    const auto it = _codepoints.constFind(name);
    if (it == _codepoints.constEnd()) return {};
    const char32_t cp = *it;
    return QString::fromUcs4(&cp, 1);
}
