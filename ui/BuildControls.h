#pragma once

#include "form/Layout.h"

#include <QHash>
#include <QString>

#include <span>

class QWidget;

namespace quendrel {

// Builds the Qt widgets of rows (form/'s layout table, which
// CheckControlTable passes) under form, which takes the settings of the
// first row. Returns every control by
// name, the form included; each carries its name as objectName.
QHash<QString, QWidget*> BuildControls(QWidget& form, std::span<const ControlRow> rows);

} // namespace quendrel
