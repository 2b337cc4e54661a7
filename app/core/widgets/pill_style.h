#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

// The three looks of PillButton: `PillStyle.Filled`, `.Tinted`, `.Plain`.
namespace PillStyle {
Q_NAMESPACE
QML_ELEMENT
enum Value { Filled, Tinted, Plain };
Q_ENUM_NS(Value)
}  // namespace PillStyle
