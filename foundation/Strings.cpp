#include "foundation/Strings.h"
