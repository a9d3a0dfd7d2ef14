#include "frmLoginfrm.h"
#include "ui_frmLoginfrm.h"

#include "ReportErrors.h"
#include "UpperCaseValidator.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>

TfrmLogin* frmLogin = nullptr;

namespace {
// The password box shows a "*" for each character, whatever the platform style uses.
class StarPasswordStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
// A right-aligned label keeps its right edge against its box and its vertical centre, and grows
// to the left (and in height) until this platform's font shows its whole text.
void fitLabel(QLabel* label)
{
    const QRect place = label->geometry();
    const QSize needed = label->sizeHint();
    const int width = std::min(std::max(place.width(), needed.width()), place.right() + 1);
    const int height = std::max(place.height(), needed.height());
    label->setGeometry(place.right() + 1 - width, place.center().y() - (height - 1) / 2, width,
                       height);
}
} // namespace

TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent), ui(new Ui::TfrmLogin)
{
    ui->setupUi(this);
    setObjectName("frmLogin");
    fitLabel(ui->Label1);
    fitLabel(ui->Label2);
    setFixedSize(size());
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowContextHelpButtonHint);

    auto* upper = new UpperCaseValidator(this);
    ui->edtUserName->setValidator(upper);
    ui->mePassword->setValidator(upper);
    auto* stars = new StarPasswordStyle;
    stars->setParent(this);
    ui->mePassword->setStyle(stars);

    Action1 = new QAction(this);
    Action1->setObjectName("Action1");
    Action1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    Action1->setShortcutContext(Qt::WindowShortcut);
    addAction(Action1);

    connect(ui->Button1, &QPushButton::clicked, this, &TfrmLogin::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TfrmLogin::Button2Click);
    connect(Action1, &QAction::triggered, this, &TfrmLogin::Action1Execute);
}

TfrmLogin::~TfrmLogin()
{
    delete ui;
}

QString TfrmLogin::userNameText() const
{
    return ui->edtUserName->text();
}

QString TfrmLogin::passwordText() const
{
    return ui->mePassword->text();
}

void TfrmLogin::FormShow()
{
    reportErrors([&] { ui->edtUserName->setFocus(Qt::OtherFocusReason); });
}

void TfrmLogin::Button1Click()
{
    reportErrors([&] { accept(); });
}

void TfrmLogin::Button2Click()
{
    reportErrors([&] {
        ui->edtUserName->clear();
        ui->mePassword->clear();
        reject();
    });
}

void TfrmLogin::Action1Execute()
{
    reportErrors([&] {
        ui->mePassword->setText(ExpectedPassword);
        ui->edtUserName->setText("PARVELIN");
        ui->Button1->click();
    });
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmLogin::keyPressEvent(QKeyEvent* event)
{
    // Escape is the Cancel button's key, so it empties the boxes like a click on Cancel;
    // the title-bar close keeps whatever was typed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->Button2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
