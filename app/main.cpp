#include "Application.h"
#include "Outputfrm.h"
#include "ProductVersion.h"
#include "frmLoginfrm.h"
#include "frmMainfrm.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Answered before the application object exists, so that it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("pqrs-finder " PQRS_VERSION "\n", stdout);
        return 0;
    }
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
