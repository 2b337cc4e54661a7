#include "core/theme/material_icons.h"

#include <QFile>
#include <QJSEngine>
#include <algorithm>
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
    // Read on start, on the way to the first frame: "name hex" lines, two
    // thousand of them, indexed in place rather than copied into strings.
    _text = f.readAll();
    _entries.reserve(size_t(_text.count('\n') + 1));
    const char *const begin = _text.constData();
    const char *p = begin;
    const char *const end = p + _text.size();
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
            _entries.push_back({quint32(line.data() - begin), quint32(space), char32_t(cp)});
    }
    // The file comes sorted; a stable sort keeps the last of equal names
    // last, and the look-up takes the last.
    const auto less = [this](const Entry &a, const Entry &b) { return _name(a) < _name(b); };
    if (!std::is_sorted(_entries.begin(), _entries.end(), less))
        std::stable_sort(_entries.begin(), _entries.end(), less);
}

QByteArrayView MaterialIcons::_name(const Entry &e) const {
    return QByteArrayView(_text.constData() + e.offset, e.length);
}

const MaterialIcons::Entry *MaterialIcons::_find(const QString &name) const {
    // Icon names are ASCII: compare them as Latin-1 against the UTF-16 name.
    const auto it = std::upper_bound(_entries.begin(), _entries.end(), name, [this](const QString &n, const Entry &e) {
        return QLatin1StringView(_name(e)).compare(n) > 0;
    });
    if (it == _entries.begin())
        return nullptr;
    const Entry &found = *(it - 1);
    return QLatin1StringView(_name(found)) == name ? &found : nullptr;
}

QString MaterialIcons::family() const { return QString::fromLatin1(theme::iconFamily); }

QString MaterialIcons::glyph(const QString &name) const {
    const Entry *e = _find(name);
    if (!e)
        return {};
    return QString::fromUcs4(&e->codepoint, 1);
}
