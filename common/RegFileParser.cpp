/*
 * Turns the bytes of a regedit export into a hive keyed by case-folded key paths and value names.
 * The Parser constructor decodes the bytes and splits them into lines. parse() then checks the
 * header and walks the lines once, with m_index as a cursor that hexBytes() also moves forward
 * over continued lines. m_state and m_key carry the current key from a [key] line to the value
 * lines after it. Each error throws RegistryError naming the source and a 1-based line number.
 */
#include "RegFileParser.h"

#include "AppError.h"

#include <QStringDecoder>
#include <QStringList>

namespace {
// Compared with the first line after its trailing blanks are removed. The version 5 header also
// makes string data in hex(1) and hex(2) UTF-16LE.
const QString version5Header = QStringLiteral("Windows Registry Editor Version 5.00");
const QString version4Header = QStringLiteral("REGEDIT4");

class Parser
{
public:
    // Because splitting happens here, an encoding error throws before parse() is ever called.
    Parser(const QByteArray& bytes, const QString& sourceName) : m_source(sourceName)
    {
        splitLines(bytes);
    }

    RegFileParser::Hive parse()
    {
        if (m_lines.isEmpty())
            fail(1, QStringLiteral("empty file, no header"));
        const QString header = trimmedRight(m_lines.first());
        if (header != version5Header && header != version4Header)
            fail(1, QStringLiteral("not a registry file (header \"%1\" or \"%2\" expected)")
                        .arg(version5Header, version4Header));
        m_unicode = header == version5Header;

        // Starts at 1 because m_lines[0] is the header. The index is a member so that hexBytes()
        // can use up continuation lines, and the loop then resumes after them.
        for (m_index = 1; m_index < m_lines.size(); ++m_index) {
            const QString line = m_lines.at(m_index).trimmed();
            // Lines are trimmed on both sides, so indented keys and values are accepted.
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('[')))
                parseKey(line);
            else if (line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@')))
                parseValue(line);
            else
                fail(QStringLiteral("unexpected text \"%1\"").arg(line.left(40)));
        }
        return m_hive;
    }

private:
    // lineNumber is 1-based, the way a user counts lines.
    [[noreturn]] void fail(qsizetype lineNumber, const QString& reason) const
    {
        throw RegistryError(QStringLiteral("Registry file %1, line %2: %3")
                                .arg(m_source)
                                .arg(lineNumber)
                                .arg(reason));
    }

    [[noreturn]] void fail(const QString& reason) const { fail(m_index + 1, reason); }

    static QString trimmedRight(const QString& text)
    {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        return text.left(end);
    }

    // A file that ends in a newline leaves an empty last line, and parse() skips it.
    void splitLines(const QByteArray& bytes)
    {
        // Little-endian UTF-16 with a byte order mark: the whole body is decoded at once, so an
        // encoding error can only be reported against the last line.
        if (bytes.startsWith("\xff\xfe")) {
            const QByteArray body = bytes.mid(2);
            QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(body);
            m_lines = text.split(QLatin1Char('\n'));
            if (body.size() % 2 != 0 || decoder.hasError())
                fail(m_lines.size(), QStringLiteral("not valid UTF-16 text"));
        } else if (bytes.startsWith("\xfe\xff")) {
            fail(1, QStringLiteral("UTF-16 big-endian text is not supported"));
        } else {
            // Anything else is read as UTF-8, with a leading byte order mark dropped. Each line is
            // decoded on its own, so an invalid byte is reported at its own line.
            const QByteArray body = bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes;
            const QList<QByteArray> raw = body.split('\n');
            for (const QByteArray& line : raw) {
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                m_lines.append(decoder.decode(line));
                if (decoder.hasError())
                    fail(m_lines.size(), QStringLiteral("not valid UTF-8 text"));
            }
        }
        // Removing one trailing CR per line lets CRLF and LF files parse alike.
        for (QString& line : m_lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        }
    }

    // [path] opens a key and [-path] deletes one. Example: [-HKEY_X\A] removes hkey_x\a and
    // hkey_x\a\b but keeps hkey_x\ab, because a subkey must start with the path plus a backslash.
    // A deletion only affects keys read so far, and a later [path] creates the key again.
    void parseKey(const QString& line)
    {
        if (!line.endsWith(QLatin1Char(']')))
            fail(QStringLiteral("key without closing ']'"));
        const bool deleted = line.startsWith(QLatin1String("[-"));
        // Example: "[-Key]" has 6 characters, and mid(2, 3) gives "Key".
        const QString path = line.mid(deleted ? 2 : 1, line.size() - (deleted ? 3 : 2));
        if (path.isEmpty())
            fail(QStringLiteral("empty key name"));
        const QString folded = RegFileParser::fold(path);
        if (deleted) {
            const QString below = folded + QLatin1Char('\\');
            for (auto it = m_hive.begin(); it != m_hive.end();) {
                if (it.key() == folded || it.key().startsWith(below))
                    it = m_hive.erase(it);
                else
                    ++it;
            }
            // Values listed under a deleted key are not imported.
            m_key.clear();
            m_state = InDeletedKey;
            return;
        }
        // operator[] inserts an empty key, so a key with no values still exists in the hive.
        m_hive[folded];
        m_key = folded;
        m_state = InKey;
    }

    // A quoted string starting at line[at], which is '"'; returns the text and moves at past the
    // closing quote.
    QString quoted(const QString& line, qsizetype& at) const
    {
        QString text;
        for (++at; at < line.size(); ++at) {
            const QChar c = line.at(at);
            if (c == QLatin1Char('"')) {
                ++at;
                return text;
            }
            if (c != QLatin1Char('\\')) {
                text += c;
                continue;
            }
            // A backslash as the last character of the line leaves the loop and is reported as an
            // unclosed string.
            if (++at >= line.size())
                break;
            const QChar escaped = line.at(at);
            if (escaped == QLatin1Char('\\') || escaped == QLatin1Char('"'))
                text += escaped;
            else if (escaped == QLatin1Char('n'))
                text += QLatin1Char('\n');
            else if (escaped == QLatin1Char('r'))
                text += QLatin1Char('\r');
            else
                fail(QStringLiteral("unknown escape \"\\%1\" in a string").arg(escaped));
        }
        // Reached when the line ends inside the string. fail() never returns, so no value is
        // returned here.
        fail(QStringLiteral("string without closing quote"));
    }

    static void skipSpaces(const QString& line, qsizetype& at)
    {
        while (at < line.size() && line.at(at).isSpace())
            ++at;
    }

    void expectEnd(const QString& line, qsizetype at) const
    {
        skipSpaces(line, at);
        if (at < line.size())
            fail(QStringLiteral("unexpected text after the value"));
    }

    // Accepts 1 to maxDigits ASCII hex digits. With 8 digits the number always fits a quint32, so
    // the toUInt calls that follow cannot overflow.
    static bool isHexDigits(const QString& text, int maxDigits)
    {
        if (text.isEmpty() || text.size() > maxDigits)
            return false;
        for (const QChar c : text) {
            const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
            if (!hex)
                return false;
        }
        return true;
    }

    void parseValue(const QString& line)
    {
        // A value line under a deleted key is still parsed and checked, then dropped by the InKey
        // test at the end.
        if (m_state == BeforeKeys)
            fail(QStringLiteral("value outside of any key"));
        qsizetype at = 0;
        QString name;
        // @ names the default value, which is stored under the empty name.
        if (line.at(0) == QLatin1Char('@'))
            at = 1;
        else
            name = quoted(line, at);
        skipSpaces(line, at);
        if (at >= line.size() || line.at(at) != QLatin1Char('='))
            fail(QStringLiteral("'=' expected after the value name"));
        ++at;
        skipSpaces(line, at);

        RegValue value;
        const QString rest = line.mid(at);
        // Example: "Name"="hi" gives type 1, text "hi" and data 68 00 69 00 00 00, whatever the
        // file's header.
        if (rest.startsWith(QLatin1Char('"'))) {
            value.type = RegFileParser::String;
            value.text = quoted(line, at);
            expectEnd(line, at);
            value.data = utf16Bytes(value.text);
        } else if (rest.trimmed() == QLatin1String("-")) {
            // Removal only touches the current key, and a value name that is not there is no
            // error.
            if (m_state == InKey)
                m_hive[m_key].remove(RegFileParser::fold(name));
            return;
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QString digits = rest.mid(6).trimmed();
            if (!isHexDigits(digits, 8))
                fail(QStringLiteral("bad dword \"%1\"").arg(digits.left(20)));
            // Example: dword:0000002a gives 42, stored little-endian as 2a 00 00 00.
            const quint32 number = digits.toUInt(nullptr, 16);
            value.type = RegFileParser::Dword;
            for (int i = 0; i < 4; ++i)
                value.data += char((number >> (8 * i)) & 0xff);
        } else if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            qsizetype colon = rest.indexOf(QLatin1Char(':'));
            if (colon < 0)
                fail(QStringLiteral("':' expected after hex"));
            // Example: for "hex(b):.." kind is "(b)" and the type is 11; for "hex:.." kind is
            // empty and the type is binary.
            const QString kind = rest.left(colon).mid(3).trimmed();
            if (kind.isEmpty()) {
                value.type = RegFileParser::Binary;
            } else {
                if (!kind.startsWith(QLatin1Char('(')) || !kind.endsWith(QLatin1Char(')')) ||
                    !isHexDigits(kind.mid(1, kind.size() - 2), 8))
                    fail(QStringLiteral("bad value type \"%1\"").arg(kind.left(20)));
                value.type = kind.mid(1, kind.size() - 2).toUInt(nullptr, 16);
            }
            value.data = hexBytes(rest.mid(colon + 1));
            // Only plain and expandable strings get text; every other type, multi-strings
            // included, keeps just its bytes.
            if (value.type == RegFileParser::String || value.type == RegFileParser::ExpandString)
                value.text = decodeString(value.data);
        } else {
            fail(QStringLiteral("unknown value data \"%1\"").arg(rest.left(20)));
        }
        if (m_state == InKey)
            m_hive[m_key].insert(RegFileParser::fold(name), value);
    }

    // Byte pairs separated by commas; a trailing backslash continues them on the next line.
    QByteArray hexBytes(QString piece)
    {
        QByteArray bytes;
        for (;;) {
            // Continuation lines are read from m_lines directly and move m_index forward, so
            // parse() does not see them again.
            piece = piece.trimmed();
            const bool continues = piece.endsWith(QLatin1Char('\\'));
            if (continues)
                piece.chop(1);
            const QStringList tokens = piece.split(QLatin1Char(','));
            for (qsizetype i = 0; i < tokens.size(); ++i) {
                const QString token = tokens.at(i).trimmed();
                // "01,02," and an empty "hex:" leave an empty last token.
                if (token.isEmpty() && i == tokens.size() - 1)
                    continue;
                if (!isHexDigits(token, 2))
                    fail(QStringLiteral("bad hex byte \"%1\"").arg(token.left(20)));
                bytes += char(token.toUInt(nullptr, 16));
            }
            if (!continues)
                return bytes;
            // When m_index runs past the last line, reporting m_index itself names the last line
            // in 1-based terms.
            if (++m_index >= m_lines.size())
                fail(m_index, QStringLiteral("hex data continues past the end of the file"));
            piece = m_lines.at(m_index);
        }
    }

    QString decodeString(const QByteArray& data) const
    {
        // REGEDIT4 data: the bytes up to the first NUL, read as UTF-8.
        if (!m_unicode) {
            const qsizetype nul = data.indexOf('\0');
            return QString::fromUtf8(nul < 0 ? data : data.left(nul));
        }
        QString text;
        // Version 5 data: little-endian 16-bit units up to the first zero unit, and an odd last
        // byte is ignored. Example: 41 00 00 00 gives "A".
        for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
            const char16_t unit = char16_t(uchar(data.at(i)) | (uchar(data.at(i + 1)) << 8));
            if (unit == 0)
                break;
            text += QChar(unit);
        }
        return text;
    }

    static QByteArray utf16Bytes(const QString& text)
    {
        QByteArray bytes;
        for (const QChar c : text) {
            bytes += char(c.unicode() & 0xff);
            bytes += char(c.unicode() >> 8);
        }
        // Ends the data with a 16-bit NUL after the text.
        bytes += QByteArray(2, '\0');
        return bytes;
    }

    QString m_source;
    QStringList m_lines;
    // 0-based index into m_lines of the line being parsed, shared by parse() and hexBytes().
    qsizetype m_index = 0;
    // True for version 5 files; it chooses how decodeString() reads hex(1) and hex(2) data.
    bool m_unicode = true;
    // BeforeKeys until the first key line. InDeletedKey makes value lines parse but not be stored.
    enum { BeforeKeys, InKey, InDeletedKey } m_state = BeforeKeys;
    // Folded path of the current key, empty under a deleted key.
    QString m_key;
    RegFileParser::Hive m_hive;
};
} // namespace

RegFileParser::Hive RegFileParser::parse(const QByteArray& bytes, const QString& sourceName)
{
    return Parser(bytes, sourceName).parse();
}

// Uses case folding rather than lowercasing, so names compare without regard to case across
// Unicode.
QString RegFileParser::fold(const QString& name)
{
    return name.toCaseFolded();
}
