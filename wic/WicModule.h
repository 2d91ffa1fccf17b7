// What the classes of a decoder DLL know of the DLL they live in (WicExports.cpp, built into
// each): its format and its count of live objects.
#pragma once

#include "wic/WicFormat.h"

// The format of this DLL, defined by its own source (ZitWic.cpp, PicWic.cpp).
extern const WicFormat moduleFormat;

// Every live object of the module counts itself, so that DllCanUnloadNow is honest.
void ModuleAddRef();
void ModuleRelease();
