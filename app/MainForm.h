#pragma once

// The main window of Ostrolux. For now the empty window: caption "Ostrolux", client area 1080 x 787
// pixels, at least 857 x 722, DejaVu Sans 8 points. Creating it (FormCreate, at the end of the
// constructor) makes its AppException the application's exception handler, until the window goes,
// and records this version's path in the settings store. The application context must exist.

#include "toolkit/Application.h"

#include <QMainWindow>
#include <exception>

namespace Ostrolux
{

class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int InitialClientWidth = 1080;
    static constexpr int InitialClientHeight = 787;
    static constexpr int MinimumClientWidth = 857;
    static constexpr int MinimumClientHeight = 722;
    static constexpr int FontPointSize = 8;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The application's exception handler while the main window exists: shows the exception with the
    // standard error box, then ends the program with exit code 1.
    static void AppException(std::exception_ptr exception);

private:
    void FormCreate();

    // Puts back the exception handler that was installed before the window.
    VApplicationExceptionHandlerScope ExceptionHandler;
};

} // namespace Ostrolux
