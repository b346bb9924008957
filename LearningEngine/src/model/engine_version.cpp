#include "model/engine_version.h"
