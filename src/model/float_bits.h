// The float bit helpers live in base/; this name stays until its last user moves over.
#pragma once

#include "base/float_bits.h"
