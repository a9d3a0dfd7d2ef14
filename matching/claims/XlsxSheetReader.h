#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads the cells of one sheet of an Excel workbook (.xlsx) as text, row by row. The sheet's
// name is compared without blanks around it and without regard to case. Numbers come
// as written in the file, shared and inline strings as their text. AppError naming the file
// when it is not a workbook or has no sheet of that name.
class XlsxSheetReader
{
public:
    struct Row
    {
        int number = 0;    // the sheet's row number, from 1
        QStringList cells; // by column, from column A; missing cells are empty
    };

    static QList<Row> readSheet(const QString& path, const QString& sheetName);
};
