#pragma once

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <vector>

class QQmlEngine;
class QJSEngine;

// Icon names to the glyphs of the bundled Material icons font.
class MaterialIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    static MaterialIcons *instance();
    static MaterialIcons *create(QQmlEngine *, QJSEngine *);

    QString family() const;
    // The glyph for a name such as "check_circle"; empty for an unknown name.
    Q_INVOKABLE QString glyph(const QString &name) const;
    Q_INVOKABLE bool has(const QString &name) const { return _find(name) != nullptr; }

private:
    // One line of the codepoints file: its name, in place in `_text`.
    struct Entry {
        quint32 offset;
        quint32 length;
        char32_t codepoint;
    };

    MaterialIcons();
    QByteArrayView _name(const Entry &e) const;
    const Entry *_find(const QString &name) const;

    QByteArray _text;
    std::vector<Entry> _entries;  // by name
};
