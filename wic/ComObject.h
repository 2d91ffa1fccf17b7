// COM's contract written once for the decoders' classes: QueryInterface answered from a list of
// interfaces, the reference count, the module's count of live objects, the creation that hands
// a new object over as the interface asked for, a holder of the references a class keeps, and
// the caller's pointers checked one way.
#pragma once

#include "wic/WicModule.h"

#include <wincodec.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

// The interface an interface extends; IUnknown unless said otherwise. A caller may ask an
// object for any interface along the chain of one it lists.
template <class Interface>
struct InterfaceBase {
    using Type = IUnknown;
};
template <>
struct InterfaceBase<IWICBitmapFrameDecode> {
    using Type = IWICBitmapSource;
};

template <class Interface>
bool InterfaceAnswers(REFIID id)
{
    if (id == __uuidof(Interface))
        return true;
    if constexpr (std::is_same_v<Interface, IUnknown>)
        return false;
    else
        return InterfaceAnswers<typename InterfaceBase<Interface>::Type>(id);
}

// Whether any pointer a caller passed is null: WIC's methods answer E_INVALIDARG then.
template <class... Pointers>
bool AnyNull(const Pointers*... pointers)
{
    return ((pointers == nullptr) || ...);
}

// A getter's answer: `value` written through `out`, unless the caller gave no `out`.
template <class Out, class Value>
HRESULT Answer(Out* out, const Value& value, HRESULT result = S_OK)
{
    if (AnyNull(out))
        return E_INVALIDARG;
    *out = value;
    return result;
}

// `Derived` answers the `Interfaces` (the first one also as IUnknown) and lives while a
// reference is held; every live object keeps the module loaded. A class that offers an
// interface only in some states hides it with its own HidesInterface.
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() { ModuleAddRef(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    ~ComObject() { ModuleRelease(); }

    // A new object of `arguments`, handed over as `interfaceId` in `object`.
    template <class... Arguments>
    static HRESULT Create(REFIID interfaceId, void** object, Arguments&&... arguments)
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        Derived* made = new (std::nothrow) Derived(std::forward<Arguments>(arguments)...);
        if (made == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT result = made->QueryInterface(interfaceId, object);
        made->Release();
        return result;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (static_cast<const Derived*>(this)->HidesInterface(id) || !(Offer<Interfaces>(id, object) || ...))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

    bool HidesInterface(REFIID) const { return false; }

private:
    template <class Interface>
    bool Offer(REFIID id, void** object)
    {
        if (!InterfaceAnswers<Interface>(id))
            return false;
        *object = static_cast<Interface*>(this);
        return true;
    }

    std::atomic<ULONG> references{1};
};

// One reference to a COM object, released with the holder.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes a reference of its own to `object`.
    explicit ComPtr(Interface* object) : held(object)
    {
        if (held != nullptr)
            held->AddRef();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : held(std::exchange(other.held, nullptr)) { }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        std::swap(held, other.held);
        return *this;
    }
    ~ComPtr() { Reset(); }

    Interface* Get() const { return held; }
    Interface* operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }

    // Where a call that hands over a reference puts it (IID_PPV_ARGS(pointer.Out())).
    Interface** Out()
    {
        Reset();
        return &held;
    }
    // Gives the reference up now.
    void Reset()
    {
        if (held != nullptr)
            std::exchange(held, nullptr)->Release();
    }

private:
    Interface* held = nullptr;
};
