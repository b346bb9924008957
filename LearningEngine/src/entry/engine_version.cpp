#include "entry/engine_version.h"
