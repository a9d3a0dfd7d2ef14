#pragma once

#include "TextListSink.h"

#include <QStringList>

// A text list kept as lines, for tests of a run. It starts with the text window's own
// placeholder line, so a run that does not clear the list first shows.
class ListSink : public TextListSink
{
public:
    void clear() override { lines.clear(); }
    void addLine(const QString& line) override { lines << line; }
    QStringList lines{"mmoOutput"};
};
