#include "app/MainForm.h"

#include "app/ApplicationContext.h"
#include "toolkit/Application.h"

#include <QCoreApplication>
#include <QFont>

namespace Ostrolux
{

namespace
{

const char FormFontFamily[] = "DejaVu Sans";

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ostrolux"));
    QFont formFont(QString::fromLatin1(FormFontFamily));
    formFont.setPointSize(FontPointSize);
    setFont(formFont);

    setMinimumSize(MinimumClientWidth, MinimumClientHeight);
    resize(InitialClientWidth, InitialClientHeight);

    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    SetApplicationExceptionHandler(&TMainForm::AppException);
    GetApplicationContext().Settings.RegisterProgramPath();
}

void TMainForm::AppException(std::exception_ptr exception)
{
    ShowException(exception);
    QCoreApplication::exit(1);
}

} // namespace Ostrolux
