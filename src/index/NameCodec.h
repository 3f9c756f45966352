#pragma once

// The codec lives in its own target (text/NameCodec.h); this name stays for the files that
// include it from here.
#include "text/NameCodec.h"
