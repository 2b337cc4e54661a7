/*
 * Builds the small QML views that make up calendar cells and writes their properties from C++.
 * make() takes a component from a cache, creates an item in the parent's context, lets the caller
 * prepare it and only then completes it. The text and colour functions write through cached
 * QMetaProperty handles, so names are not looked up again on each write. The caches are unlocked
 * statics, so calls must stay on one thread.
 */
#include "features/calendar/calendar_parts.h"

#include "base/view_urls.h"

#include <QHash>
#include <QMetaProperty>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtDebug>

namespace calendar_parts {

namespace {

// One compiled component of each view for each engine, owned by the engine.
QQmlComponent *componentOf(QQmlEngine *engine, const QString &view) {
    static QHash<QPair<QQmlEngine *, QString>, QPointer<QQmlComponent>> made;
    // The reference points into the hash, so filling it stores the component. The QPointer turns
    // null when the engine deletes its component, and the next call then makes a new one.
    QPointer<QQmlComponent> &component = made[{engine, view}];
    if (!component) {
        component = new QQmlComponent(engine, views::url(QStringLiteral("Calendar"), view),
                                      QQmlComponent::PreferSynchronous, engine);
        if (component->isError())
            qWarning().noquote() << "calendar:" << component->errorString();
    }
    return component;
}

QMetaProperty propertyOf(const QMetaObject *type, const char *name) {
    return type->property(type->indexOfProperty(name));
}

// Text's properties, looked up once: they are written for every part of
// every cell.
struct TextProperties {
    QMetaProperty text, font, color, lineHeight;
    explicit TextProperties(const QMetaObject *type)
        : text(propertyOf(type, "text")), font(propertyOf(type, "font")), color(propertyOf(type, "color")),
          lineHeight(propertyOf(type, "lineHeight")) {}
};

const TextProperties &textProperties(const QObject *text) {
    // Built from the first object passed in, so every later object must have the same property
    // layout.
    static const TextProperties properties(text->metaObject());
    return properties;
}

}  // namespace

QQuickItem *make(QQuickItem *parent, const QString &view, void (*prepare)(QQuickItem *, void *), void *data) {
    QQmlContext *context = qmlContext(parent);
    QQmlEngine *engine = context ? context->engine() : nullptr;
    QQmlComponent *component = engine ? componentOf(engine, view) : nullptr;
    if (!component || !component->isReady())
        return nullptr;
    // Creation is split in two: bindings and layout wait for completeCreate(), after the parent
    // and the prepared values are in place.
    QObject *object = component->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        return nullptr;
    }
    item->setParent(parent);
    item->setParentItem(parent);
    if (prepare)
        prepare(item, data);
    component->completeCreate();
    return item;
}

void applyFont(QObject *text, const TamberTextStyle &style) {
    const TextProperties &p = textProperties(text);
    p.font.write(text, style.font());
    p.lineHeight.write(text, style.lineHeight());
}

void applyStyle(QObject *text, const TamberTextStyle &style) {
    applyFont(text, style);
    textProperties(text).color.write(text, style.color);
}

void setText(QObject *text, const QString &value) {
    const TextProperties &p = textProperties(text);
    // Reading first spares a write, and whatever follows from it, when the text is unchanged.
    if (p.text.read(text).toString() != value)
        p.text.write(text, value);
}

QFont fontOf(const QObject *text) { return textProperties(text).font.read(text).value<QFont>(); }

void setColor(QObject *item, const QColor &color) {
    // Rectangle and Text each have their own.
    static QHash<const QMetaObject *, QMetaProperty> properties;
    const QMetaObject *type = item->metaObject();
    auto found = properties.find(type);
    if (found == properties.end())
        found = properties.insert(type, propertyOf(type, "color"));
    found->write(item, color);
}

// For 41 and 10 the middles are 21 and 5, so the item starts at 16 and not at 15.5.
qreal centred(qreal outer, qreal inner) {
    // Anchors put an odd length's middle on the pixel after its half.
    const auto middle = [](qreal length) { return int(length) % 2 ? (length + 1) / 2 : length / 2; };
    return middle(outer) - middle(inner);
}

}  // namespace calendar_parts
