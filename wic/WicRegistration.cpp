#include "wic/WicRegistration.h"

#include <objbase.h>
#include <shlobj.h>
#include <wincodec.h>

#include <array>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <new>

namespace {

// CATID_WICBitmapDecoders: WIC finds a decoder among this category's instances.
constexpr const wchar_t* DecoderCategory = L"{7ED96837-96F0-4812-B211-F13C24117ED3}";
// The shell's thumbnail handler entry of an extension (IThumbnailProvider), and Windows' own
// provider for pictures that WIC decodes, which Explorer's thumbnails then come from.
constexpr const wchar_t* ThumbnailHandler = L"{E357FCCD-A995-4576-B01F-234630154E96}";
constexpr const wchar_t* PhotoThumbnailProvider = L"{C7657C4A-9F68-40FA-A4DF-96BC08EB3551}";
// Where Windows Search and Explorer read an extension's kind of file.
constexpr const wchar_t* KindMap = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap";
constexpr const wchar_t* Author = L"the KOBRAN and DESMOL authors";
constexpr const wchar_t* Version = L"" PROJECT_VERSION;
constexpr DWORD No = 0;
constexpr DWORD Yes = 1;
// The magic at the file's start, every bit of it compared.
constexpr BYTE WholeMask[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr const GUID* PixelFormats[] = {&GUID_WICPixelFormat8bppIndexed, &GUID_WICPixelFormat24bppBGR,
                                        &GUID_WICPixelFormat32bppBGRA};
constexpr std::size_t PixelFormatCount = sizeof PixelFormats / sizeof PixelFormats[0];

// Registry paths are short: GUIDs, an extension and a few names.
constexpr std::size_t PathChars = 256;
using Path = wchar_t[PathChars];

// `out` becomes the parts one after another; false (and `out` empty) when they do not fit.
bool Join(Path& out, std::initializer_list<const wchar_t*> parts)
{
    std::size_t length = 0;
    for (const wchar_t* part : parts) {
        const std::size_t count = std::wcslen(part);
        if (count >= PathChars - length) {
            out[0] = L'\0';
            return false;
        }
        std::wmemcpy(out + length, part, count);
        length += count;
    }
    out[length] = L'\0';
    return true;
}

struct GuidText {
    explicit GuidText(const GUID& guid) { StringFromGUID2(guid, text, sizeof text / sizeof text[0]); }
    wchar_t text[40] = {};
};

HRESULT FromStatus(LSTATUS status)
{
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
}

// One open key, closed when it goes.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }

    HRESULT Create(HKEY root, const wchar_t* path)
    {
        return FromStatus(
            RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr));
    }
    LSTATUS Open(HKEY root, const wchar_t* path, REGSAM access) { return RegOpenKeyExW(root, path, 0, access, &key); }
    HRESULT Set(const wchar_t* name, DWORD type, const void* data, DWORD bytes)
    {
        return FromStatus(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes));
    }
    HKEY Handle() const { return key; }

private:
    HKEY key = nullptr;
};

// One value registration writes: `name` of the key `path` under `root` (a null name is the
// key's default value; REG_NONE, the key alone). A value that other programs may set too (an
// extension's content type, perceived type, kind and thumbnail handler) carries a `mark`, the
// DWORD of the class key that says registration wrote it: such a value is written only where
// there is none, and removed only where marked and still ours. So another program's
// association is neither overwritten on install nor deleted on removal, and a second
// registration keeps the marks of the first.
struct Entry {
    HKEY root;
    const wchar_t* path;
    const wchar_t* name;
    DWORD type;
    const void* data;
    DWORD bytes;
    const wchar_t* mark;
};

Entry Text(HKEY root, const wchar_t* path, const wchar_t* name, const wchar_t* value, const wchar_t* mark = nullptr)
{
    return {root, path, name, REG_SZ, value, static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)), mark};
}

Entry Text(const wchar_t* path, const wchar_t* name, const wchar_t* value)
{
    return Text(HKEY_CLASSES_ROOT, path, name, value);
}

Entry Number(const wchar_t* path, const wchar_t* name, const DWORD& value)
{
    return {HKEY_CLASSES_ROOT, path, name, REG_DWORD, &value, sizeof value, nullptr};
}

Entry KeyAlone(const wchar_t* path)
{
    return {HKEY_CLASSES_ROOT, path, nullptr, REG_NONE, nullptr, 0, nullptr};
}

// The paths and texts one decoder's entries name.
struct DecoderKeys {
    explicit DecoderKeys(const WicFormat& format)
        : decoder(format.decoder), container(format.container), vendor(WicVendor), patternLength(format.pattern.length)
    {
        fit = format.pattern.length <= sizeof WholeMask && Join(classKey, {L"CLSID\\", decoder.text}) &&
              Join(server, {L"CLSID\\", decoder.text, L"\\InprocServer32"}) &&
              Join(pattern, {L"CLSID\\", decoder.text, L"\\Patterns\\0"}) &&
              Join(instance, {L"CLSID\\", DecoderCategory, L"\\Instance\\", decoder.text}) &&
              Join(shellEx, {format.extension, L"\\ShellEx"}) &&
              Join(thumbnail, {format.extension, L"\\ShellEx\\", ThumbnailHandler});
        for (std::size_t i = 0; i < PixelFormatCount; ++i) {
            const GuidText pixelFormat(*PixelFormats[i]);
            fit = fit && Join(formats[i], {classKey, L"\\Formats\\", pixelFormat.text});
        }
    }

    GuidText decoder;
    GuidText container;
    GuidText vendor;
    DWORD patternLength;
    Path classKey;
    Path server;
    Path pattern;
    Path instance;
    Path formats[PixelFormatCount];
    Path shellEx;
    Path thumbnail;
    bool fit = false;
};

// Every key and value of one decoder, in the order registration writes them.
std::array<Entry, 27> EntriesOf(const WicFormat& format, const DecoderKeys& keys, const wchar_t* modulePath)
{
    const wchar_t* name = format.friendlyName;
    const wchar_t* extension = format.extension;
    const DWORD patternBytes = keys.patternLength;
    return {{
        Text(keys.classKey, nullptr, name),
        Text(keys.classKey, L"FriendlyName", name),
        Text(keys.classKey, L"Author", Author),
        Text(keys.classKey, L"Vendor", keys.vendor.text),
        Text(keys.classKey, L"ContainerFormat", keys.container.text),
        Text(keys.classKey, L"Version", Version),
        Text(keys.classKey, L"MimeTypes", format.mimeType),
        Text(keys.classKey, L"FileExtensions", extension),
        Number(keys.classKey, L"SupportAnimation", No),
        Number(keys.classKey, L"SupportChromakey", No),
        Number(keys.classKey, L"SupportMultiframe", No),
        Number(keys.classKey, L"SupportLossless", Yes),
        Text(keys.server, nullptr, modulePath),
        Text(keys.server, L"ThreadingModel", L"Both"),
        KeyAlone(keys.formats[0]),
        KeyAlone(keys.formats[1]),
        KeyAlone(keys.formats[2]),
        Number(keys.pattern, L"Position", No),
        Number(keys.pattern, L"Length", keys.patternLength),
        {HKEY_CLASSES_ROOT, keys.pattern, L"Pattern", REG_BINARY, format.pattern.bytes, patternBytes, nullptr},
        {HKEY_CLASSES_ROOT, keys.pattern, L"Mask", REG_BINARY, WholeMask, patternBytes, nullptr},
        Text(keys.instance, L"CLSID", keys.decoder.text),
        Text(keys.instance, L"FriendlyName", name),
        Text(HKEY_CLASSES_ROOT, extension, L"Content Type", format.mimeType, L"WroteContentType"),
        Text(HKEY_CLASSES_ROOT, extension, L"PerceivedType", L"image", L"WrotePerceivedType"),
        Text(HKEY_CLASSES_ROOT, keys.thumbnail, nullptr, PhotoThumbnailProvider, L"WroteThumbnailHandler"),
        Text(HKEY_LOCAL_MACHINE, KindMap, extension, L"picture", L"WroteKind"),
    }};
}

// The string value `name` of `path`: ERROR_FILE_NOT_FOUND when the key or the value is missing.
LSTATUS ReadString(HKEY root, const wchar_t* path, const wchar_t* name, wchar_t (&value)[PathChars], DWORD& type)
{
    Key key;
    const LSTATUS opened = key.Open(root, path, KEY_QUERY_VALUE);
    if (opened != ERROR_SUCCESS)
        return opened;
    DWORD bytes = sizeof value - sizeof(wchar_t);
    value[0] = L'\0';
    const LSTATUS read = RegQueryValueExW(key.Handle(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    if (read != ERROR_MORE_DATA)
        return read;
    // A value longer than any of ours is someone else's all the same.
    value[0] = L'\0';
    type = REG_NONE;
    return ERROR_SUCCESS;
}

HRESULT Write(const Entry& entry, const wchar_t* classKey)
{
    if (entry.mark != nullptr) {
        wchar_t value[PathChars] = {};
        DWORD type = 0;
        const LSTATUS read = ReadString(entry.root, entry.path, entry.name, value, type);
        if (read == ERROR_SUCCESS)
            return S_OK;
        if (read != ERROR_FILE_NOT_FOUND)
            return FromStatus(read);
    }
    Key key;
    HRESULT result = key.Create(entry.root, entry.path);
    if (SUCCEEDED(result) && entry.type != REG_NONE)
        result = key.Set(entry.name, entry.type, entry.data, entry.bytes);
    if (FAILED(result) || entry.mark == nullptr)
        return result;
    Key marks;
    result = marks.Create(HKEY_CLASSES_ROOT, classKey);
    if (SUCCEEDED(result))
        result = marks.Set(entry.mark, REG_DWORD, &Yes, sizeof Yes);
    return result;
}

// Whether registration marked the value as written by us.
bool Wrote(const Entry& entry, const wchar_t* classKey)
{
    Key key;
    if (key.Open(HKEY_CLASSES_ROOT, classKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    DWORD mark = 0;
    DWORD type = 0;
    DWORD bytes = sizeof mark;
    return RegQueryValueExW(key.Handle(), entry.mark, nullptr, &type, reinterpret_cast<BYTE*>(&mark), &bytes) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && mark == Yes;
}

// Removes the value if it still holds ours.
HRESULT DeleteIfOurs(const Entry& entry)
{
    wchar_t value[PathChars] = {};
    DWORD type = 0;
    const LSTATUS read = ReadString(entry.root, entry.path, entry.name, value, type);
    if (read == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (read != ERROR_SUCCESS)
        return FromStatus(read);
    if (type != REG_SZ || lstrcmpiW(value, static_cast<const wchar_t*>(entry.data)) != 0)
        return S_OK;
    Key key;
    const LSTATUS opened = key.Open(entry.root, entry.path, KEY_SET_VALUE);
    if (opened != ERROR_SUCCESS)
        return FromStatus(opened);
    return FromStatus(RegDeleteValueW(key.Handle(), entry.name));
}

// This DLL's own file, as InprocServer32 names it.
HRESULT ModulePath(wchar_t* path, DWORD capacity)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<const wchar_t*>(&ModulePath), &module))
        return HRESULT_FROM_WIN32(GetLastError());
    const DWORD length = GetModuleFileNameW(module, path, capacity);
    if (length == 0 || length >= capacity)
        return E_FAIL;
    return S_OK;
}

HRESULT WriteEntries(const WicFormat& format)
{
    const DecoderKeys keys(format);
    if (!keys.fit)
        return E_FAIL;
    // Long paths (\\?\ and beyond MAX_PATH) are possible.
    constexpr DWORD ModulePathChars = 32768;
    const std::unique_ptr<wchar_t[]> modulePath(new (std::nothrow) wchar_t[ModulePathChars]);
    if (modulePath == nullptr)
        return E_OUTOFMEMORY;
    HRESULT result = ModulePath(modulePath.get(), ModulePathChars);
    for (const Entry& entry : EntriesOf(format, keys, modulePath.get())) {
        if (SUCCEEDED(result))
            result = Write(entry, keys.classKey);
    }
    return result;
}

// Removes a key and all beneath it; one that is not there is already removed.
HRESULT DeleteTree(HKEY root, const wchar_t* path)
{
    const LSTATUS status = RegDeleteTreeW(root, path);
    return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

// Removes `path` when nothing is left in it.
HRESULT DeleteKeyIfEmpty(HKEY root, const wchar_t* path)
{
    DWORD subkeys = 0;
    DWORD values = 0;
    {
        Key key;
        const LSTATUS opened = key.Open(root, path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
        if (opened == ERROR_FILE_NOT_FOUND)
            return S_OK;
        if (opened != ERROR_SUCCESS)
            return FromStatus(opened);
        const LSTATUS queried = RegQueryInfoKeyW(key.Handle(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                                 &values, nullptr, nullptr, nullptr, nullptr);
        if (queried != ERROR_SUCCESS)
            return FromStatus(queried);
    }
    if (subkeys != 0 || values != 0)
        return S_OK;
    return FromStatus(RegDeleteKeyW(root, path));
}

// Windows' thumbnail cache may hold empty thumbnails of these files from before.
void TellShellAssociationsChanged()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace

HRESULT RegisterDecoder(const WicFormat& format)
{
    const HRESULT result = WriteEntries(format);
    if (FAILED(result)) {
        UnregisterDecoder(format);
        return result;
    }
    TellShellAssociationsChanged();
    return S_OK;
}

HRESULT UnregisterDecoder(const WicFormat& format)
{
    const DecoderKeys keys(format);
    if (!keys.fit)
        return E_FAIL;
    // Every step runs; the first failure is the answer.
    HRESULT result = S_OK;
    const auto step = [&result](HRESULT stepResult) {
        if (SUCCEEDED(result) && FAILED(stepResult))
            result = stepResult;
    };
    // The marks lie in the class key: the shared values go first. Removal names no module.
    for (const Entry& entry : EntriesOf(format, keys, L"")) {
        if (entry.mark != nullptr && Wrote(entry, keys.classKey))
            step(DeleteIfOurs(entry));
    }
    // The class key and the category's instance hold nothing but ours.
    step(DeleteTree(HKEY_CLASSES_ROOT, keys.classKey));
    step(DeleteTree(HKEY_CLASSES_ROOT, keys.instance));
    for (const wchar_t* path : {keys.thumbnail, keys.shellEx, format.extension})
        step(DeleteKeyIfEmpty(HKEY_CLASSES_ROOT, path));
    TellShellAssociationsChanged();
    return result;
}
