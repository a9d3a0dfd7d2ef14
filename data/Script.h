#pragma once

#include <QStringList>

class Connection;

// Runs a text of several statements as one request. Internal to data/.
namespace Script {

// The statements of a text: split at semicolons outside quotes and brackets, "--" comments
// dropped, empty statements left out.
QStringList split(const QString& text);

// "Create Table" on a folder makes a new table file <folder>/<name>.adt (mode 0600); the
// procedure sp_CreateIndex90 adds a named index to a table. The files appear only when every
// statement has succeeded. Throws DatabaseError without a component prefix.
void run(Connection* conn, const QString& text);

} // namespace Script
