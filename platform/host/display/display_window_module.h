// The entry of the window module: the program, having loaded the module
// (display.cpp), looks this function up by its unmangled name and asks it
// for the window adapter's operations.
#pragma once

#include "platform/host/display/display.h"

extern "C" const host::layer::adapter_ops* qninst_window_adapter();
