#pragma once

// Reading the statements of a script: where one ends, a field definition in the engine's own
// words, a procedure's arguments. Internal to data/ (Script).

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ScriptSyntax {

// A name without its enclosing double quotes or brackets.
QString unquoted(QString name);
// A table name without quotes and without ".adt".
QString baseName(const QString& name);
// Splits at a separator outside quotes, brackets and parentheses.
QStringList splitTopLevel(const QString& text, QChar separator);
// "ChartNumber Char( 50 )" as an SQLite column definition; DatabaseError for a type not known.
QString columnDefinition(const QString& definition);
// A procedure argument: a quoted text, a number or NULL; DatabaseError for anything else.
QVariant literal(const QString& text);

} // namespace ScriptSyntax
