#pragma once

#include <QString>

// What a file holds, told from its first bytes: the stand-in's SQLite database, a genuine table
// file, a genuine data dictionary, or something else (a missing or unreadable file included). A
// folder, FIFO, device or socket is something else and is never opened.
enum class FileFormat { Sqlite, AdtTable, AdtDictionary, Other };

FileFormat detectFileFormat(const QString& path);
