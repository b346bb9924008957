#pragma once

// The shared waits moved down to the domain layer, where the sync triggers use them too.
#include "Foundation/AsyncWaits.h"
