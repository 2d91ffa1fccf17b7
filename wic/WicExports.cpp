// The four entry points of a decoder DLL, by their plain names (WicDecoder.def), for the format
// its own source defines as moduleFormat, with the class factory they hand out and the
// module's count of live objects and locks, its only state.
#include "wic/ComObject.h"
#include "wic/WicDecoder.h"
#include "wic/WicRegistration.h"

#include <olectl.h>

#include <atomic>

namespace {

std::atomic<long> moduleUsers{0};

// Made anew for every DllGetClassObject, so that nothing of it is shared between callers.
class ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override
    {
        if (AnyNull(object))
            return E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        return CreateWicDecoder(moduleFormat, id, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL locking) override
    {
        if (locking != FALSE)
            ModuleAddRef();
        else
            ModuleRelease();
        return S_OK;
    }
};

}  // namespace

void ModuleAddRef()
{
    ++moduleUsers;
}

void ModuleRelease()
{
    --moduleUsers;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** object)
{
    if (AnyNull(object))
        return E_POINTER;
    *object = nullptr;
    if (classId != moduleFormat.decoder)
        return CLASS_E_CLASSNOTAVAILABLE;
    return ClassFactory::Create(interfaceId, object);
}

STDAPI DllCanUnloadNow()
{
    return moduleUsers.load() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    return RegisterDecoder(moduleFormat);
}

STDAPI DllUnregisterServer()
{
    return UnregisterDecoder(moduleFormat);
}
