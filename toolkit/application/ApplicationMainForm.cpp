/*
 * Holds the main form in a function-local QPointer, which turns null by itself once the widget is
 * destroyed.
 */
#include "toolkit/application/ApplicationMainForm.h"

#include <QPointer>
#include <QWidget>

namespace Ostrolux
{

namespace
{

QPointer<QWidget>& MainForm()
{
    static QPointer<QWidget> form;
    return form;
}

} // namespace

QWidget* GetApplicationMainForm()
{
    return MainForm().data();
}

void SetApplicationMainForm(QWidget* form)
{
    MainForm() = form;
}

} // namespace Ostrolux
