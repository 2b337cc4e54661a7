#pragma once

#include <QObject>

#include <memory>

// Owns a QObject whose signal a coroutine awaits: the coroutine resumes from
// inside the object's own event handling, so it is freed by the event loop.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename T>
using LaterDeleted = std::unique_ptr<T, DeleteLater>;
