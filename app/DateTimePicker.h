#pragma once

// A date or time picker that can be switched off: a check box beside a date edit ("yyyy-MM-dd") or a
// time edit ("HH:mm:ss"). Changed is raised when the tick or the shown value changes, by the user or
// by code, so handlers that only want the user's changes guard themselves. UI thread only.

#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QDateTimeEdit;

namespace Ostrolux
{

class TDateTimePicker : public QWidget
{
    Q_OBJECT

public:
    enum class Kind
    {
        Date,
        Time,
    };

    explicit TDateTimePicker(Kind kind, QWidget* parent = nullptr);

    bool Checked() const;
    void SetChecked(bool checked);
    // The date of a date picker (at 00:00:00), the time of a time picker (on 2000-01-01).
    QDateTime DateTime() const;
    void SetDateTime(const QDateTime& value);

    QCheckBox* CheckBox = nullptr;
    QDateTimeEdit* Edit = nullptr;

signals:
    void Changed();

private:
    Kind PickerKind;
};

} // namespace Ostrolux
