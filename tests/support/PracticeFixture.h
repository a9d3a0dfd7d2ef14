#pragma once

#include "PracticeFormat.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A small practice for the candidate search, written into a temporary folder:
// practice/mwddf.add, root/Kestrowan/2016PQRSMeasures.adt and config/kestrowan/registry.reg.
// The practice and its measure table are written in the given layout: the SQLite stand-in, or
// the genuine one (a dictionary naming practice/MWTRN.ADT, MWCLA.ADT, MWINS.ADT, MWDIA.ADT, and
// a measure table file of that layout). The results file is SQLite in both.
//
// Carriers: AET "Aetna", MCR "Medicare". Claims: 100 -> AET, 200 -> MCR, 300 -> none.
// Practice diagnosis codes: 250.00 -> E11.9, 250.02 -> E11.65, 401.9 -> I10, V66.7 -> Z51.5,
// V70.0 -> no ICD-10 code; 999.9 has no row. Measures: 001 "Diabetes" (E11.9, E11.65; 83036,
// 3044F), 117 "Diabetes: Eye Exam" (E11.65; 92014), 236 "Controlling High Blood Pressure" (I10;
// 99213).
class PracticeFixture
{
public:
    // Each transaction: "date;chart;case;claim;type;procedure;dx1,dx2,...;place;mod1/mod2/.."
    // (dates ISO; the place of service and modifiers may be left out). Each patient (MWPAT):
    // "chart;first name;last name;date of birth;sex".
    explicit PracticeFixture(const QStringList& transactions,
                             PracticeFormat format = PracticeFormat::Sqlite,
                             const QStringList& patients = {});

    QString practiceDir() const { return m_dir.path() + "/practice"; }
    QString rootDir() const { return m_dir.path() + "/root"; }
    QString kestrowanDir() const { return rootDir() + "/Kestrowan/"; }
    QString resultsFile() const { return kestrowanDir() + "PQRSTemp.adt"; }
    QString configDir() const { return m_dir.path() + "/config"; }
    QString path() const { return m_dir.path(); }
    PracticeFormat format() const { return m_format; }

    // Runs SQL on the practice dictionary behind the program's back. The stand-in only: the
    // genuine files are no SQLite database, so a genuine fixture stops the test program.
    void alterPractice(const QString& sql) const;
    // The same on the measure table, whose table is "2016PQRSMeasures".
    void alterMeasures(const QString& sql) const;

    // Writes the claims measure table of year into the companion folder from a code list in
    // CMS's CSV form; measures names the measures open to traditional MIPS as "001|Title".
    void writeClaimsMeasures(int year, const QString& csv, const QStringList& measures) const;
    // The same with a small list: 001 "Diabetes: Hemoglobin A1c Poor Control" (ages 18 to 75,
    // E11.9, 99213 but not with GQ, GT or 95 nor at places 02 and 10, excluded by Z51.5,
    // reported by 3044F or 3046F), 048 "Urinary Incontinence" (women from 65, 99214, G8635),
    // and 400 (99215 from 18), open to other programs only.
    void writeClaimsMeasures(int year) const;

    // The results table as "chart|measure|topic|case|claim|diagnosis|procedure|carrier", in
    // chart number then measure order, read straight from the file.
    QStringList results() const;
    // The whole results file as the engine holds it: its schema, then every row in the order
    // it was written with every column as a quoted SQL literal (so its type shows too).
    QStringList resultsTable() const;

private:
    QTemporaryDir m_dir;
    PracticeFormat m_format;
};
