#pragma once

#include <QCoro/QCoroQml>
#include <QJSEngine>

namespace widgets {

// Hands a C++-owned singleton to QML. Its invokables return QCoro tasks, so
// QCoro's QML task type is registered first (once per process).
template <typename T>
T *exposeToQml(T *self) {
    static const bool registered = [] {
        QCoro::Qml::registerTypes();
        return true;
    }();
    Q_UNUSED(registered);
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

}  // namespace widgets
