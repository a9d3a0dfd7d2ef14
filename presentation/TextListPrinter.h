#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class QFont;
class QPrinter;
class TextList;

// What stands above the rows of every printed page: the title and the date on the left, the
// page's number and the page count on the right.
struct PrintHeading
{
    QString title;
    QDate date;
};

// Called now and then while a long list is laid out or printed, with the steps done of the
// steps there are. Returning false stops the work.
using PrintProgress = std::function<bool(qint64 done, qint64 total)>;

// A text list laid out in pages for one printer. The tab-separated fields stand in columns
// that line up over the whole list, each as wide as its widest field; when they do not fit
// the page, the widest columns get narrower and a field too wide for its column continues on
// further printed lines within it. A line without a tab spans the page and continues the same
// way. The list's first line, when it holds a tab and other lines follow, is the column header
// and is printed again at the top of every page. Margins are at least 10 mm.
class TextListPages
{
public:
    TextListPages(const TextList& list, const QFont& font, const PrintHeading& heading);
    ~TextListPages();

    // Lays the list out for the printer's page (setting its margins). False when progress
    // stopped it.
    bool layOut(QPrinter& printer, const PrintProgress& progress = {});
    // Of one copy, once laid out.
    int pageCount() const;

    // Prints every page on the printer it was laid out for, making the copies the printer
    // cannot make itself. False when progress stopped it: no further page is drawn and the job
    // is aborted, but a printer that cannot abort (Qt's PDF and CUPS printers) still gets the
    // pages drawn so far. Raises AppError when the printer cannot print.
    bool print(QPrinter& printer, const PrintProgress& progress = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Lays out and prints the whole list on a printer already set up (printer, copies, collation,
// document name). Raises AppError when the printer cannot print.
void printTextList(QPrinter& printer, const TextList& list, const QFont& font,
                   const PrintHeading& heading = {});
