#pragma once

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QString>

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
    Q_INVOKABLE bool has(const QString &name) const { return _codepoints.contains(name); }

private:
    MaterialIcons();
    QHash<QString, char32_t> _codepoints;
};
