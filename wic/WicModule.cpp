#include "wic/WicModule.h"

#include "wic/WicDecoder.h"

#include <atomic>
#include <new>

namespace {

// Live objects (class factories and decoders with theirs) and the locks of LockServer: the
// module's only state.
std::atomic<long> moduleUsers{0};

// Made anew for every DllGetClassObject, so that nothing of it is shared between callers.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const WicFormat& format) : format(format) { ModuleAddRef(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;
    ~ClassFactory() { ModuleRelease(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (id != __uuidof(IUnknown) && id != __uuidof(IClassFactory)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override
    {
        if (object == nullptr)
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
    std::atomic<ULONG> references{1};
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
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (classId != format.decoder)
        return CLASS_E_CLASSNOTAVAILABLE;
    ClassFactory* factory = new (std::nothrow) ClassFactory(format);
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(interfaceId, object);
    factory->Release();
    return result;
}

HRESULT ModuleCanUnloadNow()
{
    return moduleUsers.load() == 0 ? S_OK : S_FALSE;
}
