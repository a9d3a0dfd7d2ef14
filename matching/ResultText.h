#pragma once

#include <QString>
#include <string>
#include <string_view>

// A value as the tab-separated list shows it: a tab or a line break inside it would forge a
// column or a line, so each becomes a blank.
QString listValue(const QString& value);
// The same for a UTF-8 text, appended to out.
void appendListValue(std::string& out, std::string_view utf8);

// Cuts value to a results field's width (trailing blanks are not stored and do not count);
// true when it had to. A pair of UTF-16 halves is never split.
bool cutToWidth(QString& value, int width);
