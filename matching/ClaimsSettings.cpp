/*
 * Reads the practice's table and field names from the [Practice fields] section of settings.ini,
 * beside the current user's hive, keeping the ClaimsFieldNames default for each key not given.
 * setIn is filled before the file is checked, so a missing-field message can name where to set a
 * name even when there is no file.
 */
#include "ClaimsSettings.h"

#include "AppError.h"
#include "Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

QString ClaimsSettings::filePath()
{
    return QFileInfo(Registry::currentUserHivePath())
        .dir()
        .filePath(QStringLiteral("settings.ini"));
}

ClaimsFieldNames ClaimsSettings::fieldNames(const QString& path)
{
    ClaimsFieldNames names;
    names.setIn =
        QStringLiteral("%1, section [Practice fields]").arg(QDir::toNativeSeparators(path));
    // No file is not an error: all the defaults apply.
    if (!QFileInfo::exists(path))
        return names;
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw AppError(QStringLiteral("The settings file %1 cannot be read")
                           .arg(QDir::toNativeSeparators(path)));
    settings.beginGroup(QStringLiteral("Practice fields"));
    // An absent key keeps its default, but a key present with a blank value is an error.
    const auto take = [&](const QString& key, QString* name) {
        if (!settings.contains(key))
            return;
        const QString value = settings.value(key).toString().trimmed();
        if (value.isEmpty())
            throw AppError(QStringLiteral("The settings file %1 gives no name for \"%2\" under "
                                          "[Practice fields]")
                               .arg(QDir::toNativeSeparators(path), key));
        *name = value;
    };
    take(QStringLiteral("Patients"), &names.patientTable);
    take(QStringLiteral("Patient Chart Number"), &names.patientChart);
    take(QStringLiteral("First Name"), &names.firstName);
    take(QStringLiteral("Last Name"), &names.lastName);
    take(QStringLiteral("Date of Birth"), &names.dateOfBirth);
    take(QStringLiteral("Sex"), &names.sex);
    take(QStringLiteral("Place of Service"), &names.placeOfService);
    for (int m = 0; m < 4; ++m)
        take(QStringLiteral("Modifier %1").arg(m + 1), &names.modifiers[m]);
    // A list of codes: QSettings reads "A, B" as a list already.
    const QVariant carriers = settings.value(QStringLiteral("Medicare Carriers"));
    // A value without a comma reads as one text and is split here; "A, B" reads as a list and ends
    // as A and B after trimming.
    QStringList codes = carriers.typeId() == QMetaType::QStringList
                            ? carriers.toStringList()
                            : carriers.toString().split(QLatin1Char(','));
    for (QString& code : codes)
        code = code.trimmed();
    // Dropping empty entries means an absent key, or one of only commas, gives an empty list, so
    // carriers are then judged by name.
    codes.removeAll(QString());
    names.medicareCarriers = codes;
    return names;
}
