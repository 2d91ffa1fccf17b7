// The four entry points of a decoder DLL, by their plain names (WicDecoder.def), for the format
// its own source defines as moduleFormat.
#include "wic/WicModule.h"
#include "wic/WicRegistration.h"

#include <olectl.h>

STDAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** object)
{
    return ModuleGetClassObject(moduleFormat, classId, interfaceId, object);
}

STDAPI DllCanUnloadNow()
{
    return ModuleCanUnloadNow();
}

STDAPI DllRegisterServer()
{
    return RegisterDecoder(moduleFormat);
}

STDAPI DllUnregisterServer()
{
    return UnregisterDecoder(moduleFormat);
}
