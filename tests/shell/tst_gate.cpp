// The start-up gate: the login dialog, the password check and the data locations.

#include "Application.h"
#include "Connection.h"
#include "MessageBox.h"
#include "Outputfrm.h"
#include "Parvelin.h"
#include "PqrsDatasets.h"
#include "frmLoginfrm.h"
#include "frmMainfrm.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// Writes the registry file under configDir/kestrowan as one key section followed by the given
// value lines, in the .reg export layout with CRLF line ends. WriteOnly truncates, so a test's own
// call replaces what init wrote, and an empty values array leaves the key with no values.
void writeRegistry(const QString& configDir, const QByteArray& values)
{
    QDir().mkpath(configDir + "/kestrowan");
    QFile file(configDir + "/kestrowan/registry.reg");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Medisoft]\r\n" +
               values);
}

// Runs the action on the login dialog once it is showing modally.
void whenLoginShows(std::function<void(TfrmLogin*)> action)
{
    // The dialog appears only later as a modal window, so a heap timer checks every 10 ms and
    // outlives this call; it deletes itself through deleteLater once the action has run.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        // Both conditions must hold before acting, so the simulated input goes to the dialog while
        // it is the active modal window.
        if (!frmLogin->isVisible() || QApplication::activeModalWidget() != frmLogin)
            return;
        // Stopping before the action means the action runs once, even if it spins the event loop
        // while the timer would fire again.
        poll->stop();
        poll->deleteLater();
        // Making the dialog the active window lets QTest key events reach its focus widget.
        QApplication::setActiveWindow(frmLogin);
        action(frmLogin);
    });
    poll->start();
}

// Searches all descendants by object name and returns null when no push button matches.
QPushButton* button(QWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(name);
}
} // namespace

// Qt Test suite: each private slot is a test, each _data slot supplies its rows, and init and
// cleanup run around every row.
class TestGate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void passwordInputs_data();
    void passwordInputs();
    void dataLocations_data();
    void dataLocations();
    void wrongTypeValueKeepsCommandsDisabled();
    void gateRunsOnce();
    void labelsShowTheirWholeText_data();
    void labelsShowTheirWholeText();

private:
    void startWindows();
    void runGate(std::function<void(TfrmLogin*)> answer);

    // One temporary directory serves every row; init rewrites the registry file inside it each
    // time.
    QTemporaryDir m_dir;
    // Texts that MessageBox would have shown, gathered by the handler that init installs.
    QStringList m_messages;
};

void TestGate::init()
{
    QVERIFY(m_dir.isValid());
    // The code under test then reads its configuration from the temporary directory, where
    // writeRegistry puts it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
    writeRegistry(m_dir.path() + "/config", "\"Current Practice\"=\"/data/Practice1\"\r\n"
                                            "\"Root Data Path\"=\"/data/Root\"\r\n");
    m_messages.clear();
    MessageBox::setShowHandler([this](const QString& text) { m_messages << text; });
    // The global paths are cleared so that no row sees paths left over from an earlier row.
    PracticeDataPath.clear();
    PracticeDictionaryPath.clear();
    RootDataPath.clear();
}

void TestGate::cleanup()
{
    // frmLogin and frmOutput are children of Form1, so deleting Form1 also deletes them, and their
    // pointers are only reset.
    delete Form1;
    Form1 = nullptr;
    frmLogin = nullptr;
    frmOutput = nullptr;
    // An empty handler ends the capture started in init.
    MessageBox::setShowHandler({});
}

void TestGate::startWindows()
{
    // Form1 is created first because both dialogs take it as their parent.
    Form1 = new TForm1;
    frmLogin = new TfrmLogin(Form1);
    frmOutput = new TfrmOutput(Form1);
    // A 20 ms interval lets the gate start soon after the window shows.
    Form1->Timer1->setInterval(20);
    Form1->show();
}

void TestGate::runGate(std::function<void(TfrmLogin*)> answer)
{
    startWindows();
    // Both commands must still be disabled before the gate has run.
    QVERIFY(!button(Form1, "Button1")->isEnabled());
    QVERIFY(!button(Form1, "Button2")->isEnabled());
    // The watcher is installed before the event loop runs, so it is in place when the dialog
    // shows.
    whenLoginShows(answer);
    // The gate is over once Timer1 has stopped and the dialog is hidden; the wait allows up to 10
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(!Form1->Timer1->isActive() && !frmLogin->isVisible(), 10000);
    // Events posted as the gate ends are handled before the checks run.
    QCoreApplication::processEvents();
}

void TestGate::passwordInputs_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("explained"); // a wrong password is explained before the end

    // Lower-case input passes because the box forces upper case; a prefix such as BLUEHARP or
    // empty text fails.
    QTest::newRow("upper case, Enter") << "enter"
                                       << "BLUEHARPS" << true << false;
    QTest::newRow("lower case is forced up") << "enter"
                                             << "blueharps" << true << false;
    QTest::newRow("wrong") << "enter"
                           << "BLUEHARP" << false << true;
    QTest::newRow("empty") << "enter"
                           << "" << false << true;
    QTest::newRow("Cancel empties the right password") << "cancel"
                                                       << "BLUEHARPS" << false << false;
    QTest::newRow("Escape is Cancel") << "escape"
                                      << "BLUEHARPS" << false << false;
    // Closing from the title bar still checks the text: "BLUE" fails, while the whole word typed
    // in lower case passes.
    QTest::newRow("title-bar close, partial text") << "close"
                                                   << "BLUE" << false << false;
    QTest::newRow("title-bar close, whole text") << "close"
                                                 << "blueharps" << true << false;
    // Ctrl+F1 passes with nothing typed, and the test checks that it sets the user name to
    // PARVELIN.
    QTest::newRow("Ctrl+F1 fills and confirms") << "ctrlf1"
                                                << "" << true << false;
}

void TestGate::passwordInputs()
{
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(bool, passes);
    QFETCH(bool, explained);

    QString shownPassword;
    bool userNameHadFocus = false;
    // Capturing by reference is sound because runGate returns only after the dialog has been
    // answered.
    runGate([&](TfrmLogin* dialog) {
        auto* password = dialog->findChild<QLineEdit*>("mePassword");
        // Focus is read before any typing, which shows the dialog opens on the user-name box.
        userNameHadFocus = dialog->focusWidget() == dialog->findChild<QLineEdit*>("edtUserName");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("edtUserName"), "someone");
        QTest::keyClicks(password, typed);
        shownPassword = password->displayText();
        if (how == "enter")
            QTest::keyClick(password, Qt::Key_Return);
        else if (how == "cancel")
            button(dialog, "Button2")->click();
        else if (how == "escape")
            QTest::keyClick(password, Qt::Key_Escape);
        else if (how == "close")
            dialog->close();
        else
            QTest::keyClick(password, Qt::Key_F1, Qt::ControlModifier);
    });

    QVERIFY(userNameHadFocus);
    // The box masks each character, so "BLUE" shows "****" and empty input shows nothing.
    QCOMPARE(shownPassword, QString(typed.size(), QChar('*')));
    // The test sees pass or fail only through whether Form1 was asked to terminate.
    QCOMPARE(Form1->terminateRequested(), !passes);
    if (how == "ctrlf1")
        QCOMPARE(frmLogin->userNameText(), QString("PARVELIN"));
    if (how == "cancel" || how == "escape")
        QVERIFY(frmLogin->userNameText().isEmpty());
    // The rest of the gate runs after a wrong password too; the program ends afterwards.
    QVERIFY(button(Form1, "Button1")->isEnabled());
    // Only the rows that press Enter with a wrong or empty password expect exactly one message.
    QCOMPARE(m_messages.size(), explained ? 1 : 0);
    if (explained)
        QVERIFY2(m_messages.first().contains("password is not correct"),
                 qPrintable(m_messages.first()));
}

void TestGate::dataLocations_data()
{
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QString>("practicePath");
    QTest::addColumn<QString>("kestrowanPath");

    QTest::newRow("plain folders") << QByteArray("\"Current Practice\"=\"/data/Practice1\"\r\n"
                                                 "\"Root Data Path\"=\"/data/Root\"\r\n")
                                   << "/data/Practice1/mwddf.add"
                                   << "/data/Root/Kestrowan/";
    // Trailing separators are not doubled: "/data/p/" gives "/data/p/mwddf.add" and "/r/" gives
    // "/r/Kestrowan/".
    QTest::newRow("trailing separators") << QByteArray("\"Current Practice\"=\"/data/p/\"\r\n"
                                                       "\"Root Data Path\"=\"/r/\"\r\n")
                                         << "/data/p/mwddf.add"
                                         << "/r/Kestrowan/";
    // Without values the paths stay relative: "mwddf.add" and "Kestrowan/".
    QTest::newRow("missing values") << QByteArray() << "mwddf.add"
                                    << "Kestrowan/";
}

void TestGate::dataLocations()
{
    QFETCH(QByteArray, values);
    QFETCH(QString, practicePath);
    QFETCH(QString, kestrowanPath);

    writeRegistry(m_dir.path() + "/config", values);
    runGate([](TfrmLogin* dialog) { QTest::keyClick(dialog, Qt::Key_F1, Qt::ControlModifier); });
    QVERIFY(!Form1->terminateRequested());
    QCOMPARE(Form1->datasets().connMedisoft->connectPath(), practicePath);
    QCOMPARE(Form1->datasets().connKestrowan->connectPath(), kestrowanPath);
    QCOMPARE(PracticeDictionaryPath, practicePath);
    // The gate sets the connection path but leaves the connection closed.
    QVERIFY(!Form1->datasets().connMedisoft->isConnected());
    QVERIFY(button(Form1, "Button1")->isEnabled());
    QVERIFY(button(Form1, "Button2")->isEnabled());
}

void TestGate::wrongTypeValueKeepsCommandsDisabled()
{
    // Root Data Path is stored as a dword instead of a string.
    writeRegistry(m_dir.path() + "/config", "\"Current Practice\"=\"/data/p\"\r\n"
                                            "\"Root Data Path\"=dword:00000001\r\n");
    runGate([](TfrmLogin* dialog) { QTest::keyClick(dialog, Qt::Key_F1, Qt::ControlModifier); });
    // QTRY allows the message to arrive after runGate has returned.
    QTRY_COMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains("Root Data Path"), qPrintable(m_messages.first()));
    QVERIFY(!button(Form1, "Button1")->isEnabled());
    QVERIFY(!button(Form1, "Button2")->isEnabled());
    // A wrong-typed value is not taken as the root path, and the commands stay disabled.
    QVERIFY(RootDataPath.isEmpty());
    QVERIFY(!Form1->Timer1->isActive());
}

void TestGate::gateRunsOnce()
{
    int shown = 0;
    runGate([&](TfrmLogin* dialog) {
        ++shown;
        QTest::keyClick(dialog, Qt::Key_F1, Qt::ControlModifier);
    });
    // The timer that shows the gate is stopped for good: nothing can show it again.
    QCOMPARE(shown, 1);
    QVERIFY(!Form1->Timer1->isActive());
}

void TestGate::labelsShowTheirWholeText_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");

    QTest::newRow("user name") << "Label2"
                               << "User Name"
                               << "edtUserName";
    QTest::newRow("password") << "Label1"
                              << "Password:"
                              << "mePassword";
}

// Whatever the platform's font, a label shows its whole text, right-aligned, its right edge
// where it was placed, left of its box.
void TestGate::labelsShowTheirWholeText()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, box);

    // A standalone dialog on the stack, apart from the global frmLogin, shows the layout without
    // the gate.
    TfrmLogin dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* shown = dialog.findChild<QLabel*>(label);
    QVERIFY(shown);
    QCOMPARE(shown->text(), text);
    QVERIFY(shown->alignment() & Qt::AlignRight);
    // The metrics come from the label's own font, so the check holds for any platform font.
    const QFontMetrics metrics(shown->font());
    QVERIFY2(shown->contentsRect().width() >= metrics.horizontalAdvance(text),
             qPrintable(QString::number(shown->contentsRect().width())));
    QVERIFY(shown->contentsRect().height() >= metrics.height());
    QVERIFY(shown->x() >= 0);
    const int placedRight = label == "Label2" ? 18 + 53 : 24 + 49;
    // QRect::right() is x + width - 1, hence the + 1 to compare with the placed right edge.
    QCOMPARE(shown->geometry().right() + 1, placedRight);
    // The label must end left of its input box.
    QVERIFY(shown->geometry().right() < dialog.findChild<QLineEdit*>(box)->x());
}

int main(int argc, char** argv)
{
    // The application object must exist before any widget is created.
    Application app(argc, argv);
    // The tests keep their settings to themselves.
    QTemporaryDir settings;
    // The settings file lives in a temporary directory that exists until qExec returns and is
    // removed afterwards.
    qputenv("PQRS_SETTINGS_FILE", QFile::encodeName(settings.filePath("settings.ini")));
    TestGate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gate.moc"
