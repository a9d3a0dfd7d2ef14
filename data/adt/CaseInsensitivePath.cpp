/*
 * Resolves name under folder one component at a time. Each component is taken as given when it
 * exists, otherwise as the first entry of the current folder that equals it ignoring case.
 */
#include "CaseInsensitivePath.h"

#include <QDir>
#include <QFileInfo>

QString CaseInsensitivePath::find(const QString& folder, const QString& name)
{
    QString path = folder;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        const QString exact = QDir(path).filePath(part);
        if (QFileInfo::exists(exact) || part == QLatin1String("..")) {
            path = exact;
            continue;
        }
        QString match;
        const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        // With no match the component is kept as given, so later components join a missing path.
        // For example, "Sub/X.ADT" under a folder holding only "sub/x.adt" gives folder/sub/x.adt.
        path = QDir(path).filePath(match.isEmpty() ? part : match);
    }
    return path;
}
