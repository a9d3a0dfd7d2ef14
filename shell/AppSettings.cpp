/*
 * Opens the settings store: an INI file when an environment variable names one, otherwise the
 * platform's native settings for fixed organization and application names.
 */
#include "AppSettings.h"

#include <QFile>

std::unique_ptr<QSettings> AppSettings::open()
{
    const QString file = qEnvironmentVariable("PQRS_SETTINGS_FILE");
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("Kestrowan"),
                                       QStringLiteral("PQRS Candidates"));
}
