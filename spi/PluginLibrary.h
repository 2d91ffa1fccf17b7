// The host's side of the interface: a loaded plug-in module and its five exports, resolved by
// their plain names as a viewer resolves them. Used by the stand-in host and the tests.
#pragma once

#include "spi/Spi.h"

#ifdef _WIN32
#include "platform/SystemError.h"
#else
#include <dlfcn.h>
#endif

#include <string>

class PluginLibrary {
public:
    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    PluginLibrary(PluginLibrary&& other) noexcept { *this = std::move(other); }
    PluginLibrary& operator=(PluginLibrary&& other) noexcept
    {
        std::swap(module, other.module);
        std::swap(path, other.path);
        getPluginInfo = other.getPluginInfo;
        isSupported = other.isSupported;
        getPictureInfo = other.getPictureInfo;
        getPicture = other.getPicture;
        getPreview = other.getPreview;
        return *this;
    }
    ~PluginLibrary()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }

    // Loads the module at `modulePath`; false, with a reason in `error`, when it is no plug-in.
    bool Open(const std::string& modulePath, std::string& error)
    {
        path = modulePath;
        module = LoadLibraryA(LoadablePath(modulePath).c_str());
        if (module == nullptr) {
            error = "cannot load " + modulePath + ": " + LoaderReason();
            return false;
        }
        getPluginInfo = Resolve<GetPluginInfoFunction>("GetPluginInfo");
        isSupported = Resolve<IsSupportedFunction>("IsSupported");
        getPictureInfo = Resolve<GetPictureInfoFunction>("GetPictureInfo");
        getPicture = Resolve<GetPictureFunction>("GetPicture");
        getPreview = Resolve<GetPictureFunction>("GetPreview");
        if (getPluginInfo == nullptr || isSupported == nullptr || getPictureInfo == nullptr ||
            getPicture == nullptr || getPreview == nullptr) {
            error = modulePath + " does not export the five plug-in functions";
            return false;
        }
        return true;
    }

    std::string Info(int index) const
    {
        char buffer[256] = {};
        const int length = getPluginInfo(index, buffer, sizeof buffer);
        return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    }

    const std::string& Path() const { return path; }

    GetPluginInfoFunction getPluginInfo = nullptr;
    IsSupportedFunction isSupported = nullptr;
    GetPictureInfoFunction getPictureInfo = nullptr;
    GetPictureFunction getPicture = nullptr;
    GetPictureFunction getPreview = nullptr;

private:
    template <class Function>
    Function Resolve(const char* name)
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

    // The loader's own words: a missing file, another architecture, not a library at all.
    static std::string LoaderReason()
    {
#ifdef _WIN32
        return SystemErrorText(static_cast<int>(GetLastError()));
#else
        const char* reason = dlerror();
        return reason != nullptr ? reason : "the loader gave no reason";
#endif
    }

    static std::string LoadablePath(const std::string& modulePath)
    {
#ifdef _WIN32
        return modulePath;
#else
        // dlopen searches the library path for a bare name; a host names a file.
        return modulePath.find('/') == std::string::npos ? "./" + modulePath : modulePath;
#endif
    }

    HMODULE module = nullptr;
    std::string path;
};
