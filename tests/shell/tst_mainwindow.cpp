// The main window at start: its controls, caption and commands before the gate.

#include "Application.h"
#include "MessageBox.h"
#include "Outputfrm.h"
#include "SaveFileDialog.h"
#include "frmLoginfrm.h"
#include "frmMainfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void caption();
    void controls_data();
    void controls();
    void selectors();
    void tabOrder();
    void saveListAsksWhereAndKeepsTheList();
    void showTextIsModalAndMaximised();
    void gridFollowsTheWindow();

private:
    QStringList m_messages;
};

void TestMainWindow::init()
{
    m_messages.clear();
    MessageBox::setShowHandler([this](const QString& text) { m_messages << text; });
    Form1 = new TForm1;
    frmLogin = new TfrmLogin(Form1);
    frmOutput = new TfrmOutput(Form1);
    Form1->Timer1->stop(); // the gate has its own tests
    Form1->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestMainWindow::cleanup()
{
    delete Form1;
    Form1 = nullptr;
    frmLogin = nullptr;
    frmOutput = nullptr;
    MessageBox::setShowHandler({});
}

void TestMainWindow::caption()
{
    // This test program carries the product's version information; its twin does not.
    QCOMPARE(Form1->windowTitle(), QString("Kestrowan PQRS Candidates : " EXPECTED_VERSION));
    QVERIFY(Form1->isMaximized());
    QVERIFY(m_messages.isEmpty());
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("Process") << "Button1"
                             << "Process" << QRect(600, 8, 75, 25) << false;
    QTest::newRow("Save List") << "Button4"
                               << "Save List" << QRect(600, 39, 75, 25) << true;
    QTest::newRow("Show Text") << "Button3"
                               << "Show Text" << QRect(699, 8, 75, 25) << true;
    QTest::newRow("Open Last") << "Button2"
                               << "Open Last" << QRect(699, 39, 75, 25) << false;
    QTest::newRow("standard") << "rgMeasuresStandard"
                              << "Measures Standard" << QRect(8, 8, 146, 65) << false;
    QTest::newRow("year") << "rgMeasuresYear"
                          << "Measures Year" << QRect(160, 8, 185, 65) << true;
    QTest::newRow("range") << "rgDateRange"
                           << "Date Range" << QRect(351, 8, 185, 65) << true;
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    QFETCH(bool, enabled);

    auto* widget = Form1->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(widget->isEnabled(), enabled);
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), caption);
    else
        QCOMPARE(qobject_cast<QGroupBox*>(widget)->title(), caption);
}

void TestMainWindow::selectors()
{
    QCOMPARE(Form1->measuresStandardIndex(), 0);
    QCOMPARE(Form1->findChild<QRadioButton*>("rgMeasuresStandardItem0")->text(), QString("PQRS"));
    QCOMPARE(Form1->findChild<QRadioButton*>("rgMeasuresStandardItem1")->text(), QString("HEDIS"));
    QCOMPARE(Form1->measuresYearIndex(), 0);
    QCOMPARE(Form1->dateRangeIndex(), 1);
    Form1->findChild<QRadioButton*>("rgDateRangeItem0")->click();
    QCOMPARE(Form1->dateRangeIndex(), 0);
    QCOMPARE(Form1->chosenYear(), 2015);

    // The claims years, 2017 to 2026, in the list beside "Claims year"; choosing one picks its
    // measures.
    auto* years = Form1->findChild<QComboBox*>("cbClaimsYear");
    QVERIFY(years);
    QCOMPARE(years->itemText(0), "2017");
    QCOMPARE(years->itemText(9), "2026");
    auto* measuresYear = Form1->findChild<QRadioButton*>("rgMeasuresYearItem0");
    QCOMPARE(measuresYear->text(), "2016");
    Form1->findChild<QRadioButton*>("rgDateRangeItem2")->click();
    QCOMPARE(Form1->chosenYear(), years->currentData().toInt());
    years->setCurrentIndex(8);
    QCOMPARE(Form1->chosenYear(), 2025);
    QCOMPARE(Form1->dateRangeIndex(), 10);
    QCOMPARE(measuresYear->text(), "2025 claims");
    Form1->setDateRangeIndex(1);
    QCOMPARE(Form1->chosenYear(), 2016);
    QCOMPARE(measuresYear->text(), "2016");
    QVERIFY(!Form1->findChild<QCheckBox*>("cbAllCarriers")->isChecked());
}

void TestMainWindow::tabOrder()
{
    // The focus chain, read as the controls of the window: radio buttons stand for their group
    // and the grid's inner widgets for the grid.
    QWidget* client = Form1->centralWidget();
    QWidget* first = Form1->findChild<QWidget*>("rgMeasuresYearItem0");
    QStringList controls;
    QWidget* widget = first;
    do {
        if (widget->focusPolicy() & Qt::TabFocus) {
            QWidget* control = widget;
            while (control->parentWidget() && control->parentWidget() != client)
                control = control->parentWidget();
            if (control->parentWidget() == client && !controls.contains(control->objectName()))
                controls << control->objectName();
        }
        widget = widget->nextInFocusChain();
    } while (widget != first);
    const QStringList expected{"rgMeasuresYear", "Button1", "rgDateRange", "cbAllCarriers",
                               "cxGrid1",        "Button2", "Button3",     "rgMeasuresStandard",
                               "Button4"};
    QCOMPARE(controls, expected);
}

// Saving itself is tested with the commands; here, cancelled, it changes nothing.
void TestMainWindow::saveListAsksWhereAndKeepsTheList()
{
    const QStringList before = frmOutput->lines();
    QString caption;
    SaveFileDialog::setHandler([&](const QString& title, const QString&, const QString&) {
        caption = title;
        return QString();
    });
    Form1->findChild<QPushButton*>("Button4")->click();
    SaveFileDialog::setHandler({});
    QCOMPARE(caption, "Save List");
    QCOMPARE(frmOutput->lines(), before);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!frmOutput->isVisible());
}

void TestMainWindow::showTextIsModalAndMaximised()
{
    bool wasModal = false;
    bool wasMaximised = false;
    QStringList shown;
    QTimer::singleShot(100, [&] {
        wasModal = QApplication::activeModalWidget() == frmOutput;
        wasMaximised = frmOutput->isMaximized();
        shown = frmOutput->lines();
        frmOutput->Close1Click();
    });
    Form1->findChild<QPushButton*>("Button3")->click();
    QVERIFY(wasModal);
    QVERIFY(wasMaximised);
    QCOMPARE(shown, QStringList{"mmoOutput"});
    QVERIFY(!frmOutput->isVisible());
}

void TestMainWindow::gridFollowsTheWindow()
{
    QWidget* grid = Form1->resultsGrid();
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QString("cxGrid1"));
    QCOMPARE(grid->y(), 144);
    QCOMPARE(grid->x(), 0);
    QCOMPARE(grid->width(), Form1->centralWidget()->width());
    QCOMPARE(grid->y() + grid->height(), Form1->centralWidget()->height());
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    QApplication::setApplicationName("Kestrowan PQRS Candidates");
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
