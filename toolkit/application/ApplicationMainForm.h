#pragma once

// The application's main form: the window that messages without a window of their own belong to.
// The program names it once its main window exists; until then, and after that window is gone, there
// is none. UI thread only.

class QWidget;

namespace Ostrolux
{

// The main form, or null when none is named or the named one was destroyed.
QWidget* GetApplicationMainForm();
// Names the main form (null for none).
void SetApplicationMainForm(QWidget* form);

} // namespace Ostrolux
