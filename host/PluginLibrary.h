// The host's side of the interface: a loaded plug-in module and its five exports, resolved by
// their plain names as a viewer resolves them.
#pragma once

#include "spi/Spi.h"

#include <string>

class PluginLibrary {
public:
    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    // Loads the module at `modulePath`; false, with a reason in `error`, when it is no plug-in.
    bool Open(const std::string& modulePath, std::string& error);

    // Information string `index`, as GetPluginInfo hands it over in a buffer of 256 bytes.
    std::string Info(int index) const;

    const std::string& Path() const { return path; }

    GetPluginInfoFunction getPluginInfo = nullptr;
    IsSupportedFunction isSupported = nullptr;
    GetPictureInfoFunction getPictureInfo = nullptr;
    GetPictureFunction getPicture = nullptr;
    GetPictureFunction getPreview = nullptr;

private:
    HMODULE module = nullptr;
    std::string path;
};

// The module `name` ("KOBRAN.spi"), opened on its first use and kept open for the rest of the
// run, as a viewer keeps its plug-ins. When that first opening fails, `error` says why and the
// library has no functions. Safe to call from several threads.
const PluginLibrary& OpenedPlugin(const std::string& name, std::string& error);
