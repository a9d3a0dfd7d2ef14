#include "Application.h"
#include "Outputfrm.h"
#include "frmLoginfrm.h"
#include "frmMainfrm.h"

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Kestrowan PQRS Candidates"));
    Application::installMessageBoxes();

    // The first window created is the main window; the other two start hidden.
    Form1 = new TForm1;
    frmLogin = new TfrmLogin(Form1);
    frmOutput = new TfrmOutput(Form1);
    Form1->showMaximized();
    const int status = app.exec();
    delete Form1;
    return status;
}
