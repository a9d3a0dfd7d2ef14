/*
 * Turns one output folder into the paths of a practice installation and gets them ready. prepare()
 * checks for existing files and then creates the folders. stageMeasureTable() fills a measure
 * table writer that the caller commits later. writeRegistry() writes the registry file that points
 * at the practice and root folders. prepare() has to run first, because the writers need their
 * folders to exist.
 */
#include "PracticeLayout.h"

#include "AppError.h"
#include "BuiltinMeasures.h"
#include "RegistryFile.h"

#include <QDir>
#include <QFileInfo>

// The path is made absolute and cleaned, so "out/../x" becomes "<cwd>/x" and every derived path
// has no dot segments.
PracticeLayout::PracticeLayout(const QString& outDir)
    : m_out(QDir::cleanPath(QFileInfo(outDir).absoluteFilePath()))
{
}

void PracticeLayout::prepare(bool overwrite) const
{
    // All three names are checked before any folder is made, so a refusal leaves nothing behind.
    if (!overwrite) {
        for (const QString& path : {dictionaryPath(), measureTablePath(), registryPath()}) {
            if (QFileInfo::exists(path))
                throw AppError(
                    QStringLiteral("%1 already exists (use --force to replace it)").arg(path));
        }
    }
    for (const QString& dir :
         {practiceDir(), companionDir(), QFileInfo(registryPath()).absolutePath()}) {
        if (!QDir().mkpath(dir))
            throw AppError(QStringLiteral("Cannot create the folder %1").arg(dir));
    }
}

std::unique_ptr<MeasureTableWriter> PracticeLayout::stageMeasureTable(const QString& csvPath,
                                                                      bool overwrite,
                                                                      PracticeFormat format) const
{
    auto writer = std::make_unique<MeasureTableWriter>(measureTablePath(), overwrite, format);
    // An empty csvPath means no code list was given, so the built-in rows are used.
    if (csvPath.isEmpty()) {
        for (const MeasureCode& row : builtinMeasureCodes())
            writer->add(row);
    } else {
        writer->addCsv(csvPath);
    }
    return writer;
}

void PracticeLayout::writeRegistry(bool overwrite) const
{
    RegistryFile::write(registryPath(), practiceDir(), rootDir(), overwrite);
}
