#pragma once

#include <QDialog>
#include <QString>

class QAction;

namespace Ui {
class TfrmLogin;
}

// The login dialog of the start-up gate. Only the password decides; the user name is never
// looked at.
class TfrmLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogin(QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // Filled by the gate before the dialog is shown.
    QString ExpectedPassword;

    QString userNameText() const;
    QString passwordText() const;

public slots:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Action1Execute();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Ui::TfrmLogin* ui;
    QAction* Action1;
};

extern TfrmLogin* frmLogin;
