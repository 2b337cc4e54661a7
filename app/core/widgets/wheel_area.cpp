/*
 * Keeps an event filter on whichever window the item is in and turns wheel events over the item
 * into a signal. itemChange passes each new window, or null, to watch, which moves the filter
 * over, and the destructor takes it off. eventFilter tests position and popup stacking first, and
 * consumes just the events it signalled.
 */
#include "core/widgets/wheel_area.h"

#include <QWheelEvent>

#include <algorithm>

namespace {

bool isPopupItem(const QQuickItem *item) { return item && item->inherits("QQuickPopupItem"); }

// The popup layer's items in the order they are drawn, last on top.
QList<QQuickItem *> layerInDrawingOrder(QQuickWindow *window) {
    if (!window || !window->contentItem())
        return {};
    for (QQuickItem *child : window->contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay"))
            continue;
        QList<QQuickItem *> items = child->childItems();
        // The sort has to be stable: siblings of equal z are drawn in child order, so the later
        // one must stay on top.
        std::stable_sort(items.begin(), items.end(),
                         [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
        return items;
    }
    return {};
}

}  // namespace

WheelArea::WheelArea(QQuickItem *parent) : QQuickItem(parent) {}

WheelArea::~WheelArea() { watch(nullptr); }

void WheelArea::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        watch(data.window);
}

void WheelArea::watch(QQuickWindow *window) {
    if (_window == window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    // Filters installed last run first: ahead of the popup layer's own.
    if (_window)
        _window->installEventFilter(this);
}

bool WheelArea::coveredByAnotherPopup() const {
    // Outside any popup this walk ends in null, so a visible popup that isn't a tooltip then
    // counts as covering the item.
    const QQuickItem *own = parentItem();
    while (own && !isPopupItem(own))
        own = own->parentItem();
    const QList<QQuickItem *> layer = layerInDrawingOrder(window());
    // Goes from the top down; the first popup that counts settles the answer.
    for (auto it = layer.crbegin(); it != layer.crend(); ++it) {
        const QQuickItem *item = *it;
        // Tooltips float over everything and take no input.
        if (!isPopupItem(item) || !item->isVisible() || (item->parent() && item->parent()->inherits("QQuickToolTip")))
            continue;
        return item != own;
    }
    return false;
}

bool WheelArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _window || event->type() != QEvent::Wheel || !isVisible() || !isEnabled())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!contains(mapFromScene(wheel->position())) || coveredByAnotherPopup())
        return false;
    emit turned(wheel->angleDelta().y());
    wheel->accept();
    return true;
}
