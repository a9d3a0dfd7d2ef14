#pragma once

class QFont;
class QPrinter;
class TextList;

// Prints the whole list on a printer already set up (printer, copies, collation, document
// name): a printed line per list line, tabs as tab stops, a line wider than the page continued
// on the next printed line, a new page when one is full. Copies the printer cannot make itself
// are printed here. Raises AppError when the printer cannot print.
void printTextList(QPrinter& printer, const TextList& list, const QFont& font);
