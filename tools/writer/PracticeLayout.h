#pragma once

#include "MeasureTableWriter.h"

#include <QString>
#include <memory>

// Where a written practice goes under one output folder, laid out as an installation is:
//   practice/mwddf.add                       the practice's data dictionary (and, in the
//                                            genuine layout, its table files beside it)
//   root/Kestrowan/2016PQRSMeasures.adt      the measure table in the companion folder
//   config/kestrowan/registry.reg            the registry values pointing at both
// so that XDG_CONFIG_HOME=<out>/config runs the program on it.
class PracticeLayout
{
public:
    // outDir may be relative; every path here is absolute.
    explicit PracticeLayout(const QString& outDir);

    QString practiceDir() const { return m_out + QLatin1String("/practice"); }
    QString dictionaryPath() const { return practiceDir() + QLatin1String("/mwddf.add"); }
    QString rootDir() const { return m_out + QLatin1String("/root"); }
    QString companionDir() const { return rootDir() + QLatin1String("/Kestrowan"); }
    QString measureTablePath() const
    {
        return companionDir() + QLatin1String("/2016PQRSMeasures.adt");
    }
    QString configDir() const { return m_out + QLatin1String("/config"); }
    QString registryPath() const { return configDir() + QLatin1String("/kestrowan/registry.reg"); }

    // Refuses, before anything is written, when one of the three files exists and overwrite
    // is false; then creates the folders.
    void prepare(bool overwrite) const;
    // The measure table from a code list, or from the built-in rows when csvPath is empty,
    // filled but not yet committed.
    std::unique_ptr<MeasureTableWriter>
    stageMeasureTable(const QString& csvPath, bool overwrite,
                      PracticeFormat format = PracticeFormat::Sqlite) const;
    void writeRegistry(bool overwrite) const;

private:
    QString m_out;
};
