// The Ostrolux program. It takes no command-line arguments.
#include "app/OstroluxMain.h"

int main()
{
    return Ostrolux::OstroluxMain();
}
