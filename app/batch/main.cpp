// pqrs-batch: finds the candidates of a year with no window, for scheduled runs and scripts.

#include "AdtDictionary.h"
#include "AppError.h"
#include "ClaimsMeasureTable.h"
#include "ClaimsSettings.h"
#include "FileFormat.h"
#include "FileTextList.h"
#include "ListTarget.h"
#include "PQRSProcess.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "ProductVersion.h"
#include "Registry.h"
#include "RunLock.h"
#include "RunYear.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char* const kUsage =
    "usage: pqrs-batch [--practice DIR] [--root DIR] [--year YEAR] [--all-carriers]\n"
    "                  [--all-programs] [--list FILE|-]\n"
    "       pqrs-batch --version\n"
    "  --practice DIR  the practice folder holding mwddf.add (default: the registry's\n"
    "                  \"Current Practice\")\n"
    "  --root DIR      the root data folder; results go to its Kestrowan folder (default:\n"
    "                  the registry's \"Root Data Path\")\n"
    "  --year YEAR     the calendar year to search, 2015 to 2026 (default 2016); the years\n"
    "                  after 2016 are searched with that year's claims measures\n"
    "  --all-carriers  claims years: every carrier's claims, not only Medicare's\n"
    "  --all-programs  claims years: also the measures outside traditional MIPS\n"
    "  --list FILE     where to write the text list; - for standard output\n";

struct Arguments
{
    bool hasPractice = false;
    bool hasRoot = false;
    QString practice;
    QString root;
    int year = 2016;
    bool allCarriers = false;
    bool allPrograms = false;
    QString list;
};

int usageError(const QString& message)
{
    std::fprintf(stderr, "pqrs-batch: %s\n%s", message.toLocal8Bit().constData(), kUsage);
    return 2;
}

// Returns an empty string when the arguments are good, else what is wrong with them.
QString parseArguments(const QStringList& args, Arguments& out)
{
    QCommandLineParser parser;
    // Options are long words only; a single dash never starts a bundle of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption practice(QStringLiteral("practice"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption root(QStringLiteral("root"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption year(QStringLiteral("year"), QString(), QStringLiteral("YEAR"));
    const QCommandLineOption list(QStringLiteral("list"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption allCarriers(QStringLiteral("all-carriers"));
    const QCommandLineOption allPrograms(QStringLiteral("all-programs"));
    parser.addOptions({help, version, practice, root, year, list, allCarriers, allPrograms});
    if (!parser.parse(args)) {
        // Named as it was written: "--colour", not the parser's "colour".
        const QStringList unknown = parser.unknownOptionNames();
        for (int i = 1; i < args.size() && !unknown.isEmpty(); ++i) {
            QString name = args.at(i).section(QLatin1Char('='), 0, 0);
            while (name.startsWith(QLatin1Char('-')))
                name.remove(0, 1);
            if (unknown.contains(name))
                return QStringLiteral("unknown argument '%1'").arg(args.at(i));
        }
        // The one other complaint the parser has: an option given without its value.
        for (const QCommandLineOption* option : {&practice, &root, &year, &list}) {
            const QString name = QStringLiteral("--") + option->names().constFirst();
            if (parser.errorText().contains(QLatin1Char('\'') + name + QLatin1Char('\'')))
                return QStringLiteral("%1 needs a value").arg(name);
        }
        return parser.errorText();
    }
    if (parser.isSet(help))
        return QStringLiteral("help");
    if (parser.isSet(version))
        return QStringLiteral("version");
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unknown argument '%1'")
            .arg(parser.positionalArguments().constFirst());
    if (parser.isSet(practice)) {
        out.hasPractice = true;
        out.practice = parser.value(practice);
    }
    if (parser.isSet(root)) {
        out.hasRoot = true;
        out.root = parser.value(root);
    }
    if (parser.isSet(year)) {
        const QString value = parser.value(year);
        bool number = false;
        if (!pqrsYears().contains(value.toInt(&number)) || !number)
            return QStringLiteral("--year must be a year from %1 to %2, not '%3'")
                .arg(pqrsYears().constFirst())
                .arg(pqrsYears().constLast())
                .arg(value);
        out.year = value.toInt();
    }
    out.allCarriers = parser.isSet(allCarriers);
    out.allPrograms = parser.isSet(allPrograms);
    if (parser.isSet(list)) {
        out.list = parser.value(list);
        if (out.list.isEmpty())
            return QStringLiteral("--list needs a file name or -");
        // Refused as the other list paths that cannot be the list are: as a bad argument.
        if (out.list != QLatin1String("-") && QFileInfo(out.list).isDir())
            return QStringLiteral("--list %1 names a folder, not a file").arg(out.list);
    }
    return QString();
}

class Progress
{
public:
    Progress() : m_enabled(isatty(fileno(stderr)) != 0) { m_sinceDraw.start(); }

    void step(qint64 rows)
    {
        if (!m_enabled || m_sinceDraw.elapsed() < 200)
            return;
        m_sinceDraw.restart();
        static const char spinner[] = "|/-\\";
        std::fprintf(stderr, "\r%c %lld transaction rows walked", spinner[m_turn++ % 4],
                     static_cast<long long>(rows));
        std::fflush(stderr);
        m_drawn = true;
    }

    void finish()
    {
        if (m_drawn)
            std::fprintf(stderr, "\r\033[K");
    }

private:
    bool m_enabled;
    bool m_drawn = false;
    int m_turn = 0;
    QElapsedTimer m_sinceDraw;
};

// The text list is dropped unless a list target was named.
class DiscardTextList : public TextListSink
{
public:
    void clear() override {}
    void addLine(const QString&) override {}
    void addUtf8Line(std::string_view) override {}
};

// The files of a genuine practice: its tables, their memo and index files, and the dictionary's
// own, beside the dictionary or wherever its Table objects name them (names in any case).
QStringList genuinePracticeFiles(const QString& dictionary)
{
    const QStringList kinds{QStringLiteral("*.add"), QStringLiteral("*.adt"),
                            QStringLiteral("*.adm"), QStringLiteral("*.adi"),
                            QStringLiteral("*.am"),  QStringLiteral("*.ai")};
    QStringList files;
    QSet<QString> folders{QFileInfo(dictionary).absolutePath()};
    if (detectFileFormat(dictionary) == FileFormat::AdtDictionary) {
        try {
            const AdtDictionary tables(dictionary);
            for (const QString& name : tables.tableNames()) {
                try {
                    folders << QFileInfo(tables.tableFile(name)).absolutePath();
                } catch (const AppError&) {
                    // A missing table file is the run's own error to report.
                }
            }
        } catch (const AppError&) {
            // So is a dictionary that cannot be read.
        }
    }
    for (const QString& path : std::as_const(folders)) {
        const QDir folder(path);
        for (const QString& name :
             folder.entryList(kinds, QDir::Files | QDir::Hidden | QDir::System)) {
            files << folder.filePath(name);
            // A table's memo and index files, also before they exist.
            const QString base = folder.filePath(QFileInfo(name).completeBaseName());
            files << base + QStringLiteral(".adm") << base + QStringLiteral(".adi");
        }
    }
    return files;
}

// Every file the run reads or writes: the list must not be one of them.
QStringList runFiles(const PqrsDatasets& data)
{
    const QString dictionary = data.connMedisoft->connectPath();
    const QString companion = data.connKestrowan->connectPath();
    QStringList files{dictionary, Registry::currentUserHivePath()};
    for (const char* side : {"-journal", "-wal", "-shm"})
        files << dictionary + QLatin1String(side);
    const QString results = pqrsResultsFileName(data);
    files << results << results + QStringLiteral("-journal") << RunLock::lockFileName(results);
    for (const char* name : {"2016PQRSMeasures.adt", "PQRSTemp.adi"})
        files << companion + QLatin1String(name);
    const QDir folder(companion);
    for (const QString& name : folder.entryList({QStringLiteral("*.adt"), QStringLiteral("*.adi")},
                                                QDir::Files | QDir::Hidden | QDir::System))
        files << folder.filePath(name);
    files << genuinePracticeFiles(dictionary);
    return files;
}

// A folder read from the registry. An empty value would have the run look for its files in
// the working folder and report them missing there, so its absence is told as it is.
QString fromRegistry(const QString& value, const QString& valueName, const char* option)
{
    if (!value.isEmpty())
        return value;
    const QString hive = QDir::toNativeSeparators(Registry::currentUserHivePath());
    if (!QFileInfo::exists(Registry::currentUserHivePath()))
        throw AppError(QStringLiteral("The registry file %1 does not exist, so the \"%2\" is not "
                                      "known: give %3")
                           .arg(hive, valueName, QLatin1String(option)));
    throw AppError(QStringLiteral("The registry file %1 holds no \"%2\" under "
                                  "HKEY_CURRENT_USER\\Software\\Medisoft: give %3")
                       .arg(hive, valueName, QLatin1String(option)));
}

// Every file the run reads or writes: the list must not be one of them.
QStringList runFiles(const PqrsDatasets& data, int year)
{
    QStringList files = runFiles(data);
    if (isClaimsYear(year))
        files << data.connKestrowan->connectPath() + ClaimsMeasureTable::fileName(year)
              << ClaimsSettings::filePath();
    return files;
}

int run(const Arguments& args)
{
    // Both values are read before either is judged: a value of the wrong type is the error
    // to report first.
    const QString practiceValue = args.hasPractice ? args.practice : ReadCurrentPractice();
    const QString rootValue = args.hasRoot ? args.root : ReadRootDataPath();
    const QString practice =
        args.hasPractice
            ? practiceValue
            : fromRegistry(practiceValue, QStringLiteral("Current Practice"), "--practice");
    const QString root = args.hasRoot
                             ? rootValue
                             : fromRegistry(rootValue, QStringLiteral("Root Data Path"), "--root");

    PqrsDatasets data;
    data.connMedisoft->setConnectPath(pqrsDictionaryPath(NormalizeDataPath(practice)));
    data.connKestrowan->setConnectPath(pqrsCompanionPath(NormalizeDataPath(root)));

    if (!args.list.isEmpty() && args.list != QLatin1String("-")) {
        const QString own = ListTarget::sameFileAs(args.list, runFiles(data, args.year));
        if (!own.isEmpty())
            return usageError(QStringLiteral("--list %1 names a file the run itself reads or "
                                             "writes: %2")
                                  .arg(args.list, QDir::toNativeSeparators(own)));
    }

    std::unique_ptr<FileTextList> fileList;
    DiscardTextList discard;
    if (!args.list.isEmpty())
        fileList = std::make_unique<FileTextList>(args.list);
    TextListSink& sink = fileList ? static_cast<TextListSink&>(*fileList) : discard;

    Progress progress;
    qint64 walked = 0;
    PqrsRunOptions options;
    options.year = args.year;
    options.allCarriers = args.allCarriers;
    options.allPrograms = args.allPrograms;
    if (isClaimsYear(args.year))
        options.claimsNames = ClaimsSettings::fieldNames();
    options.pumpEvents = [&] { progress.step(++walked); };

    QElapsedTimer clock;
    clock.start();
    PqrsRunStats stats;
    try {
        stats = PQRSProcess(data, options, sink);
        if (fileList)
            fileList->commit();
    } catch (...) {
        progress.finish();
        throw;
    }
    progress.finish();
    if (!stats.measureTableWritten.isEmpty())
        std::fprintf(stderr, "%s\n", stats.measureTableWritten.toLocal8Bit().constData());
    // Said only when it happened, so that the usual line stays as scripts know it.
    const QByteArray cut = stats.cutValues > 0
                               ? QStringLiteral(", %1 values cut to their results field's width")
                                     .arg(stats.cutValues)
                                     .toLocal8Bit()
                               : QByteArray();
    std::fprintf(stderr,
                 "year %d: %lld transaction rows, %lld list lines, %lld results rows%s, %.2f s, "
                 "results in %s\n",
                 args.year, static_cast<long long>(stats.transactionRows),
                 static_cast<long long>(stats.listLines), static_cast<long long>(stats.resultRows),
                 cut.constData(), clock.elapsed() / 1000.0,
                 QDir::toNativeSeparators(stats.resultsFile).toLocal8Bit().constData());
    if (isClaimsYear(args.year))
        std::fprintf(stderr,
                     "year %d: %lld patients with %lld eligible visits, %lld of them reported\n",
                     args.year, static_cast<long long>(stats.eligiblePatients),
                     static_cast<long long>(stats.eligibleVisits),
                     static_cast<long long>(stats.reportedVisits));
    return 0;
}

// A closed standard stream would be the number of the next file opened, and the list or a
// message written there would land in that file. Each is held open on a file that refuses
// writes, so that writing to a closed stream fails as it should.
void holdClosedStandardStreams()
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1)
            continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}
} // namespace

int main(int argc, char* argv[])
{
    holdClosedStandardStreams();
    // A reader that went away is a failed write like any other, reported, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    Arguments args;
    const QString problem = parseArguments(QCoreApplication::arguments(), args);
    if (problem == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (problem == QLatin1String("version")) {
        std::fputs("pqrs-batch " PQRS_VERSION "\n", stdout);
        return 0;
    }
    if (!problem.isEmpty())
        return usageError(problem);
    try {
        return run(args);
    } catch (const AppError& error) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}
