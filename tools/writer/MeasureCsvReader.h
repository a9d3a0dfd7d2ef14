#pragma once

#include "MeasureCode.h"

#include <QString>

// Reads a measure code list: comma-separated values (RFC 4180 quoting; quoted fields may hold
// commas, doubled quotes and line breaks), UTF-8 with an optional byte-order mark, first line
// "Measure,PQRS Topic,Coding System,Code". Blank lines are skipped. Every problem raises
// AppError with the file name and the line where the record starts.
class MeasureCsvReader
{
public:
    static constexpr int maxMeasureLength = 50;
    static constexpr int maxTopicLength = 50;

    // Reads the file and checks its header.
    explicit MeasureCsvReader(const QString& path);

    // The next row, checked: four fields; Measure, Coding System and Code not empty; Measure
    // and PQRS Topic at most 50 characters. Fields are trimmed of surrounding blanks. False at
    // the end of the file.
    bool next(MeasureCode& row);
    // The line the last record read starts on (1 is the header).
    int lineNumber() const { return m_recordLine; }
    // Raises AppError "<file>, line <n>: <reason>".
    [[noreturn]] void fail(int line, const QString& reason) const;

private:
    bool readRecord(QStringList& fields);

    QString m_path;
    QString m_text;
    int m_pos = 0;
    int m_line = 1;
    int m_recordLine = 0;
};
