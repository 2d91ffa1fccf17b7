/*
 * Loads a plug-in module from a file path and resolves its five exports by name. Open fills the
 * function pointers, which callers then call directly. OpenedPlugin keeps one PluginLibrary per
 * name in a process-wide map guarded by a mutex, so each module is loaded once and stays loaded
 * until exit.
 */
#include "host/PluginLibrary.h"

#ifdef _WIN32
#include "platform/SystemError.h"
#else
#include <dlfcn.h>
#endif

#include <map>
#include <memory>
#include <mutex>

namespace {

template <class Function>
Function Resolve(HMODULE module, const char* name)
{
    // Null when the module does not export `name`; Open treats any null as a failure.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The loader's own words: a missing file, another architecture, not a library at all.
std::string LoaderReason()
{
#ifdef _WIN32
    return SystemErrorText(static_cast<int>(GetLastError()));
#else
    const char* reason = dlerror();
    return reason != nullptr ? reason : "the loader gave no reason";
#endif
}

std::string LoadablePath(const std::string& modulePath)
{
#ifdef _WIN32
    return modulePath;
#else
    // dlopen searches the library path for a bare name; a host names a file.
    return modulePath.find('/') == std::string::npos ? "./" + modulePath : modulePath;
#endif
}

}  // namespace

PluginLibrary::~PluginLibrary()
{
    if (module != nullptr)
        FreeLibrary(module);
}

bool PluginLibrary::Open(const std::string& modulePath, std::string& error)
{
    // Path is set before loading, so Path() names the module even after a failed Open.
    path = modulePath;
    module = LoadLibraryA(LoadablePath(modulePath).c_str());
    if (module == nullptr) {
        error = "cannot load " + modulePath + ": " + LoaderReason();
        return false;
    }
    getPluginInfo = Resolve<GetPluginInfoFunction>(module, "GetPluginInfo");
    isSupported = Resolve<IsSupportedFunction>(module, "IsSupported");
    getPictureInfo = Resolve<GetPictureInfoFunction>(module, "GetPictureInfo");
    getPicture = Resolve<GetPictureFunction>(module, "GetPicture");
    getPreview = Resolve<GetPictureFunction>(module, "GetPreview");
    // On this failure the module stays loaded, and the destructor frees it.
    if (getPluginInfo == nullptr || isSupported == nullptr || getPictureInfo == nullptr || getPicture == nullptr ||
        getPreview == nullptr) {
        error = modulePath + " does not export the five plug-in functions";
        return false;
    }
    return true;
}

std::string PluginLibrary::Info(int index) const
{
    char buffer[256] = {};
    const int length = getPluginInfo(index, buffer, sizeof buffer);
    // The buffer is zeroed and the plug-in returns a length; zero or negative gives an empty
    // string.
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

const PluginLibrary& OpenedPlugin(const std::string& name, std::string& error)
{
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<PluginLibrary>> opened;
    const std::lock_guard<std::mutex> lock(guard);
    // A new name inserts an empty slot, which is filled on this first call.
    auto& slot = opened[name];
    if (slot == nullptr) {
        slot = std::make_unique<PluginLibrary>();
        // A failed Open is still cached, so later calls for this name return the same empty
        // library without retrying, and leave `error` untouched.
        slot->Open(name, error);
    }
    return *slot;
}
