#pragma once

#include <QString>

class Connection;

// Runs a text of several statements as one request. Internal to data/, but for
// isStagedFileName, with which a run clears what a stopped one left.
namespace Script {

// "Create Table" on a folder makes a new table file <folder>/<name>.adt (mode 0600) with fields
// of type Char(n), Integer and Date; the procedure sp_CreateIndex90 adds a named index to a
// table the script creates. The files appear only when every statement has succeeded; any other
// statement, and a new table on a data dictionary, is refused. Throws DatabaseError without a
// component prefix.
void run(Connection* conn, const QString& text);

// True when name, a file in a new table file's folder, is that table staged by a run that was
// stopped, or one of its journals: the table's file name, ".kestrowan-staged-" and sixteen
// random hexadecimal digits, a name nobody gives a file of their own.
bool isStagedFileName(const QString& tableFileName, const QString& name);
// How many bytes longer the path of a staged table is than its table file's own.
int stagedPathExtra();

} // namespace Script
