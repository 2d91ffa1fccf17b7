// What the two decoder DLLs share: the module's count of live objects and locks (its only
// state), the class factory and DllCanUnloadNow's answer.
#pragma once

#include "wic/WicFormat.h"

#include <windows.h>

// The format of this DLL, defined by its own source (ZitWic.cpp, PicWic.cpp); WicExports.cpp
// answers for it.
extern const WicFormat moduleFormat;

// Every live object of the module counts itself, so that DllCanUnloadNow is honest.
void ModuleAddRef();
void ModuleRelease();

// DllGetClassObject and DllCanUnloadNow of the DLL of `format`.
HRESULT ModuleGetClassObject(const WicFormat& format, REFCLSID classId, REFIID interfaceId, void** object);
HRESULT ModuleCanUnloadNow();
