/*
 * Checks WideText's conversions between UTF-8 bytes and std::wstring. Each data row gives bytes,
 * the text expected after decoding, and whether the bytes are valid UTF-8. Valid rows must also
 * survive the trip back to the same bytes. In invalid rows every rejected byte becomes one U+FFFD
 * and the text after it is kept. A separate case feeds a lone surrogate to the encoding direction.
 */
#include "WideText.h"

#include <QTest>

// The plain C++ layers hand the system's texts (strerror) and file names between UTF-8 and wide
// strings; a bad byte must not swallow the text after it.
class TestWideText : public QObject
{
    Q_OBJECT

private slots:
    void fromUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("valid");
        // Every rejected byte is expected to become this one character, so the number of bad in a
        // row equals the number of bytes the decoder refuses.
        const QString bad(QChar(0xfffd));
        QTest::newRow("ascii") << QByteArray("Permission denied") << "Permission denied" << true;
        QTest::newRow("empty") << QByteArray() << QString() << true;
        QTest::newRow("two bytes")
            << QByteArray("caf\xc3\xa9") << QString::fromUtf8("caf\xc3\xa9") << true;
        QTest::newRow("three bytes")
            << QByteArray("\xe2\x82\xac 5") << QString::fromUtf8("\xe2\x82\xac 5") << true;
        QTest::newRow("four bytes")
            << QByteArray("a\xf0\x9f\x98\x80z") << QString::fromUtf8("a\xf0\x9f\x98\x80z") << true;
        QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << "a" + bad + "z" << false;
        QTest::newRow("cut short at the end")
            << QByteArray("a\xe2\x82") << "a" + bad + bad << false;
        QTest::newRow("cut short before ascii") << QByteArray("\xc3z") << bad + "z" << false;
        // An overlong or out-of-range sequence is not decoded as one character; each of its bytes
        // gets its own replacement, so the two-byte overlong form gives two and the four-byte one
        // past U+10FFFF gives four.
        QTest::newRow("overlong") << QByteArray("\xc0\x80z") << bad + bad + "z" << false;
        QTest::newRow("overlong three bytes")
            << QByteArray("\xe0\x80\xafz") << bad + bad + bad + "z" << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80z") << bad + bad + bad + "z" << false;
        QTest::newRow("past U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80z") << bad + bad + bad + bad + "z" << false;
        QTest::newRow("not a lead byte") << QByteArray("\xf8z") << bad + "z" << false;
    }

    void fromUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QFETCH(bool, valid);
        const std::wstring wide = WideText::fromUtf8(bytes.toStdString());
        QCOMPARE(QString::fromStdWString(wide), expected);
        // Only valid rows round-trip; an invalid row's replacement characters would encode to
        // different bytes than the input.
        if (valid)
            QCOMPARE(QByteArray::fromStdString(WideText::toUtf8(wide)), bytes);
    }

    void toUtf8LoneSurrogate()
    {
        // Only UTF-16 has surrogate pairs; on UTF-32 systems a surrogate is never a character.
        const std::wstring text = {L'a', wchar_t(0xd800), L'z'};
        // The expected bytes are the same whether wchar_t holds UTF-16 or UTF-32 units, since the
        // surrogate stands alone in either.
        QCOMPARE(QByteArray::fromStdString(WideText::toUtf8(text)), QByteArray("a\xef\xbf\xbdz"));
    }
};

// QTEST_APPLESS_MAIN runs the slots without constructing an application object, which these
// conversions do not need.
QTEST_APPLESS_MAIN(TestWideText)
#include "tst_widetext.moc"
