/*
 * Passes a width and height from QML to isWideLayout, so QML and C++ share one rule.
 */
#pragma once
// The wide-layout test for QML.

#include "ui/WideLayout.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class Layouts final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE bool isWide(double width, double height) const { return isWideLayout(width, height); }
};

} // namespace tarvex
