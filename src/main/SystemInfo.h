#pragma once

#include <QDateTime>
#include <QString>

namespace tg::ui {

/// " <used> MB / <free> MB": the program's working set and the available memory, in whole megabytes.
QString memoryText();

/// The date panel's text: two blanks, day, full month name, year, hours and minutes.
QString dateText(const QDateTime &when);

} // namespace tg::ui
