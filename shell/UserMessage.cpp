/*
 * Turns a raw error text into a UserMessage. When the text begins with a name followed by a colon
 * and a space, the parts table below gives a translated first sentence, and the whole raw text
 * becomes the details. A name not in the table that still has a known kind prefix gets a general
 * sentence instead. Any other text becomes the lead unchanged, with empty details.
 */
#include "UserMessage.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {
struct Part
{
    const char* prefix; // the component that raised the error, as its messages begin
    // The untranslated sentence, marked for extraction and translated only when a message is
    // built.
    const char* lead;
};

// The parts of the program an error can come from, by the words its message starts with.
const Part parts[] = {
    {"tblPQRSTemp", QT_TRANSLATE_NOOP("UserMessage", "The results could not be read or saved.")},
    {"mkPQRSTemp", QT_TRANSLATE_NOOP("UserMessage", "The results file could not be created.")},
    {"PQRSMeasures", QT_TRANSLATE_NOOP("UserMessage", "The measure table could not be read.")},
    {"qryMeasures", QT_TRANSLATE_NOOP("UserMessage", "The measure table could not be read.")},
    {"qryCodes", QT_TRANSLATE_NOOP("UserMessage", "The measure table could not be read.")},
    {"qryMWTRN", QT_TRANSLATE_NOOP("UserMessage", "The practice's data could not be read.")},
    {"qryDateOfService",
     QT_TRANSLATE_NOOP("UserMessage", "The practice's data could not be read.")},
    {"tblMWCLA", QT_TRANSLATE_NOOP("UserMessage", "The practice's data could not be read.")},
    {"tblMWINS", QT_TRANSLATE_NOOP("UserMessage", "The practice's data could not be read.")},
    {"tblMWDIA", QT_TRANSLATE_NOOP("UserMessage", "The practice's data could not be read.")},
    {"connMedisoft", QT_TRANSLATE_NOOP("UserMessage", "The practice's data could not be opened.")},
    {"connKestrowan",
     QT_TRANSLATE_NOOP("UserMessage", "The program's data folder could not be opened.")},
};
} // namespace

UserMessage UserMessage::from(const QString& text)
{
    // Example: "qryCodes: bad field" captures "qryCodes"; without the colon and space after the
    // name, nothing matches.
    static const QRegularExpression component(QStringLiteral("^([A-Za-z][A-Za-z0-9]*): "));
    const QRegularExpressionMatch match = component.match(text);
    if (match.hasMatch()) {
        const QString name = match.captured(1);
        for (const Part& part : parts) {
            // Names are compared whole and case-sensitively; several components share one
            // sentence.
            if (name == QLatin1String(part.prefix))
                return {QCoreApplication::translate("UserMessage", part.lead), text};
        }
        // Another part of the program, named by its kind: still a technical text.
        static const QRegularExpression kind(QStringLiteral("^(conn|tbl|qry|mk|ds)[A-Z]"));
        // Example: "connOther" matches through conn followed by a capital letter; "connection"
        // does not, and falls through to plain text.
        if (kind.match(name).hasMatch())
            return {
                QCoreApplication::translate("UserMessage", "The command could not be completed."),
                text};
    }
    return {text, QString()};
}
