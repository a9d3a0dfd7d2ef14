/*
 * Writes and reads the plain-text version block. build turns each pair into a "path=value" line
 * behind a header whose hex length counts header and body. query checks that header, then scans
 * lines up to the stated length for an exact path.
 */
#include "VersionBlock.h"

#include "AppError.h"

namespace {
const QByteArray magic = QByteArrayLiteral("KVI1 ");

[[noreturn]] void damaged(const char* what)
{
    throw AppError(QStringLiteral("Damaged version block: %1").arg(QLatin1String(what)));
}
} // namespace

QByteArray VersionBlock::build(const QList<QPair<QString, QString>>& entries)
{
    QByteArray body;
    for (const auto& entry : entries)
        body += entry.first.toUtf8() + '=' + entry.second.toUtf8() + '\n';
    const QByteArray length =
        QByteArray::number(qulonglong(headerSize + body.size()), 16).rightJustified(8, '0');
    return magic + length + '\n' + body;
}

bool VersionBlock::query(const QByteArray& block, const QString& path, QString& value)
{
    // headerSize is the 5-byte magic, 8 hex digits and a newline, so that newline must sit at
    // index 13.
    if (block.size() < headerSize || !block.startsWith(magic) || block.at(headerSize - 1) != '\n')
        damaged("no header");
    bool ok = false;
    const QByteArray lengthText = block.mid(magic.size(), 8);
    const qulonglong length = lengthText.toULongLong(&ok, 16);
    // toULongLong accepts a sign or blanks; the length is exactly eight hex digits.
    for (const char c : lengthText) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            ok = false;
    }
    if (!ok || length < qulonglong(headerSize) || length > qulonglong(block.size()))
        damaged("length does not fit");

    const QByteArray wanted = path.toUtf8();
    qsizetype at = headerSize;
    const qsizetype end = qsizetype(length);
    while (at < end) {
        qsizetype lineEnd = block.indexOf('\n', at);
        // A last line without a newline, or one running past the stated length, is cut at that
        // length, so padding is never read.
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        const QByteArray line = block.mid(at, lineEnd - at);
        const qsizetype equals = line.indexOf('=');
        // An empty line lands here too, since it holds no '='.
        if (equals < 0)
            damaged("entry without '='");
        if (line.left(equals) == wanted) {
            value = QString::fromUtf8(line.mid(equals + 1));
            return true;
        }
        at = lineEnd + 1;
    }
    return false;
}
