#pragma once

#include <QVariant>

// A total order over the values a table model gives: empty values first, then numbers, dates
// and times, and text (ignoring case first, so "aetna" sits next to "Aetna"). Negative, zero
// or positive as a sorts before, with or after b.
int compareCellValues(const QVariant& a, const QVariant& b);
