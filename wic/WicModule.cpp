#include "wic/WicModule.h"

#include "wic/ComObject.h"
#include "wic/WicDecoder.h"

#include <atomic>

namespace {

// Live objects (class factories and decoders with theirs) and the locks of LockServer: the
// module's only state.
std::atomic<long> moduleUsers{0};

// Made anew for every DllGetClassObject, so that nothing of it is shared between callers.
class ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
public:
    explicit ClassFactory(const WicFormat& format) : format(format) { }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override
    {
        if (AnyNull(object))
            return E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        return CreateWicDecoder(format, id, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL locking) override
    {
        if (locking != FALSE)
            ModuleAddRef();
        else
            ModuleRelease();
        return S_OK;
    }

private:
    const WicFormat& format;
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

HRESULT ModuleGetClassObject(const WicFormat& format, REFCLSID classId, REFIID interfaceId, void** object)
{
    if (AnyNull(object))
        return E_POINTER;
    *object = nullptr;
    if (classId != format.decoder)
        return CLASS_E_CLASSNOTAVAILABLE;
    return ClassFactory::Create(interfaceId, object, format);
}

HRESULT ModuleCanUnloadNow()
{
    return moduleUsers.load() == 0 ? S_OK : S_FALSE;
}
