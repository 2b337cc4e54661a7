#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

// Hands the mouse wheel turned over its area to QML as `turned(angle)`
// (eighths of a degree, positive away from the user), also inside a sheet
// opened over another sheet. The window's popup layer drops a wheel event
// whose target is in a modal popup that stands over another modal popup
// (the date sheet over the composer), so a MouseArea there never hears it;
// this item watches the window's events and sees the wheel first. It leaves
// the wheel alone while another popup stands above its own.
class WheelArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WheelArea(QQuickItem *parent = nullptr);
    ~WheelArea() override;

signals:
    void turned(int angle);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    bool coveredByAnotherPopup() const;

    QPointer<QQuickWindow> _window;
};
