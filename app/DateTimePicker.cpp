/*
 * Puts a check box and one date or time edit side by side and forwards the change signals of both
 * as Changed. The edit works in UTC. DateTime fills the part the picker does not show with a fixed
 * value, so a date picker reads 00:00:00 and a time picker reads 2000-01-01.
 */
#include "app/DateTimePicker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QTimeEdit>

namespace Ostrolux
{

TDateTimePicker::TDateTimePicker(Kind kind, QWidget* parent) : QWidget(parent), PickerKind(kind)
{
    CheckBox = new QCheckBox(this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    if (kind == Kind::Date)
    {
        auto* edit = new QDateEdit(this);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        Edit = edit;
    }
    else
    {
        auto* edit = new QTimeEdit(this);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        Edit = edit;
    }
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setTimeSpec(Qt::UTC);
    // Focus given to the picker, for example through a label's buddy, goes on to the edit.
    setFocusProxy(Edit);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(CheckBox);
    layout->addWidget(Edit, 1);

    // setChecked called from code also emits toggled when the state changes, so Changed fires for
    // changes made in code as well.
    connect(CheckBox, &QCheckBox::toggled, this, &TDateTimePicker::Changed);
    connect(Edit, &QDateTimeEdit::dateTimeChanged, this, &TDateTimePicker::Changed);
}

bool TDateTimePicker::Checked() const
{
    return CheckBox->isChecked();
}

void TDateTimePicker::SetChecked(bool checked)
{
    CheckBox->setChecked(checked);
}

QDateTime TDateTimePicker::DateTime() const
{
    // UTC: the fields as shown, which no clock change can make invalid.
    if (PickerKind == Kind::Date)
        return QDateTime(Edit->date(), QTime(0, 0), Qt::UTC);
    return QDateTime(QDate(2000, 1, 1), Edit->time(), Qt::UTC);
}

void TDateTimePicker::SetDateTime(const QDateTime& value)
{
    if (PickerKind == Kind::Date)
        Edit->setDate(value.date());
    else
        Edit->setTime(value.time());
}

} // namespace Ostrolux
