// Reading the statements of a script: splitting a text, field definitions, procedure arguments.

#include "ScriptSyntax.h"

#include "AppError.h"
#include "Script.h"
#include "SqliteUtil.h"

#include <QRegularExpression>

using SqliteUtil::quoted;

namespace ScriptSyntax {

QString unquoted(QString name)
{
    name = name.trimmed();
    // Strips one enclosing pair, and only when both ends match: [Results] gives Results, while "A]
    // is left as it is. Single quotes are never stripped.
    if (name.size() >= 2 &&
        ((name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) ||
         (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))))
        name = name.mid(1, name.size() - 2);
    return name;
}

QString baseName(const QString& name)
{
    QString base = unquoted(name);
    // Results.ADT gives Results. The suffix is matched in any case and removed only once.
    if (base.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        base.chop(4);
    return base;
}

// Splits at a separator outside quotes, brackets and parentheses.
QStringList splitTopLevel(const QString& text, QChar separator)
{
    // quote holds the closing character being waited for, with '[' waiting for ']'. depth counts
    // parentheses, so x Char(10), y Int splits only at the comma after the ')'.
    QStringList parts;
    QString current;
    QChar quote;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            current += c;
            // A doubled '' closes the quote and opens it again, so escaped quotes keep the state
            // right.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == separator && depth == 0) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last part is always added, so an empty text gives one empty part and a trailing
    // separator gives an empty final part. Parts are not trimmed.
    parts << current;
    return parts;
}

QString columnDefinition(const QString& definition)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|[^\s(]+)\s+([A-Za-z_]+)\s*)"
                       R"((?:\(\s*(\d+)\s*\))?\s*(.*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    // Capture 1 is the name, 2 the type word, 3 the optional width in parentheses and 4 everything
    // after them.
    const QRegularExpressionMatch m = re.match(definition);
    if (!m.hasMatch())
        throw DatabaseError(
            QStringLiteral("Cannot read the field definition '%1'").arg(definition.trimmed()));
    const QString field = unquoted(m.captured(1));
    const QString type = m.captured(2).toLower();
    const QString width = m.captured(3);
    const QString rest = m.captured(4).trimmed();
    QString sqlType;
    // The field types the results table has; the width of a Char field is what posting checks
    // values against.
    if (type == QLatin1String("char") || type == QLatin1String("character") ||
        type == QLatin1String("cichar")) {
        // Char needs a positive width. Char(0) is refused, and so is a width too large for int,
        // which toInt reads as 0.
        if (width.isEmpty() || width.toInt() <= 0)
            throw DatabaseError(QStringLiteral("The field %1 has no width").arg(field));
        // CIChar gets the same column as Char.
        sqlType = QStringLiteral("CHAR(%1) COLLATE RTRIM").arg(width);
    } else if (type == QLatin1String("integer") || type == QLatin1String("int")) {
        sqlType = QStringLiteral("INTEGER");
    } else if (type == QLatin1String("date")) {
        sqlType = QStringLiteral("DATE");
    } else {
        throw DatabaseError(
            QStringLiteral("Unsupported type %1 of field %2").arg(m.captured(2), field));
    }
    QString column = quoted(field) + QLatin1Char(' ') + sqlType;
    // Anything after the type, such as NOT NULL, is passed through as written.
    if (!rest.isEmpty())
        column += QLatin1Char(' ') + rest;
    return column;
}

QVariant literal(const QString& text)
{
    const QString t = text.trimmed();
    // 'O''Brien' gives O'Brien, 12 and -3 give integers, and 1.5 or double-quoted text is refused.
    if (t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 || t.isEmpty())
        return QVariant();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        return t.mid(1, t.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    bool ok = false;
    const qint64 number = t.toLongLong(&ok);
    if (ok)
        return number;
    throw DatabaseError(QStringLiteral("Cannot read the procedure argument %1").arg(t));
}

} // namespace ScriptSyntax

namespace Script {

QStringList split(const QString& text)
{
    // Comments first, so that a quote inside a comment cannot unbalance the rest.
    QString cleaned;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Applies only outside quotes, so a '--' inside quoted text is kept.
        if (quote.isNull() && c == QLatin1Char('-') && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('-')) {
            while (i < text.size() && text.at(i) != QLatin1Char('\n'))
                ++i;
            // The comment and the newline that ends it are replaced by one newline, so the words
            // on either side never run together.
            cleaned += QLatin1Char('\n');
            continue;
        }
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        }
        cleaned += c;
    }
    QStringList statements;
    // Whitespace-only parts, such as those from ';;' or a trailing ';', are dropped. A trailing
    // comment like -- it's cannot open a quote, because the comment was already removed.
    for (const QString& part : ScriptSyntax::splitTopLevel(cleaned, QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    }
    return statements;
}

} // namespace Script
