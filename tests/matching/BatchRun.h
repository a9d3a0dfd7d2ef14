#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <functional>

// Runs pqrs-batch with its registry file under configDir and waits for it to end. childSetup, when
// given, runs in the child just before the program starts (to hand it other standard streams).
struct BatchRun
{
    int status = -1; // -1: it did not end normally
    QString out;
    QString err;
};

inline BatchRun runBatch(const QStringList& args, const QString& configDir,
                         const std::function<void()>& childSetup = {})
{
    QProcess process;
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configDir);
    process.setProcessEnvironment(env);
    process.start(PQRS_BATCH, args);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        qFatal("pqrs-batch did not finish");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

inline QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
