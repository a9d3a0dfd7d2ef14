#pragma once

#include <QString>

// A value as the tab-separated list shows it: a tab or a line break inside it would forge a
// column or a line, so each becomes a blank.
QString listValue(const QString& value);

// Cuts value to a results field's width (trailing blanks are not stored and do not count);
// true when it had to. A pair of UTF-16 halves is never split.
bool cutToWidth(QString& value, int width);
