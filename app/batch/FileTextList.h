#pragma once

#include "TextListSink.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <memory>

class QFile;
class QSaveFile;

// The command-line run's text list: lines written to a file, replaced only when the run
// succeeds, or to standard output. A device, FIFO or socket named as the file is written in
// place, as standard output is, never replaced.
class FileTextList : public TextListSink
{
public:
    // "-" is standard output.
    explicit FileTextList(const QString& target);
    ~FileTextList() override;

    void clear() override;
    void addLine(const QString& line) override;
    void addUtf8Line(std::string_view line) override;
    // Writes what is buffered and, for a file, puts it in place.
    void commit();

private:
    void openFile();
    void endLine();
    void flushBuffer();
    [[noreturn]] void failWriting(const QString& reason) const;

    QString m_target;
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<QFile> m_inPlace;
    QByteArray m_buffer;
};
