#include "wic/WicRegistration.h"

#include <objbase.h>
#include <shlobj.h>
#include <wincodec.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>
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
constexpr const wchar_t* ContentTypeName = L"Content Type";
constexpr const wchar_t* PerceivedTypeName = L"PerceivedType";
constexpr const wchar_t* PerceivedImage = L"image";
constexpr const wchar_t* KindPicture = L"picture";
constexpr const wchar_t* Author = L"the KOBRAN and DESMOL authors";
constexpr const wchar_t* Version = L"" PROJECT_VERSION;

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
    HRESULT SetString(const wchar_t* name, const wchar_t* value)
    {
        const auto bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t));
        return FromStatus(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes));
    }
    HRESULT SetNumber(const wchar_t* name, DWORD value)
    {
        return FromStatus(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
    }
    HRESULT SetBytes(const wchar_t* name, const BYTE* bytes, DWORD count)
    {
        return FromStatus(RegSetValueExW(key, name, 0, REG_BINARY, bytes, count));
    }
    HKEY Handle() const { return key; }

private:
    HKEY key = nullptr;
};

// Creates `path` under `root` and sets its string values, name then value; a null name is the
// key's default value.
HRESULT WriteStrings(HKEY root, const wchar_t* path, std::initializer_list<const wchar_t*> namesAndValues)
{
    Key key;
    HRESULT result = key.Create(root, path);
    for (auto at = namesAndValues.begin(); SUCCEEDED(result) && at != namesAndValues.end(); at += 2)
        result = key.SetString(at[0], at[1]);
    return result;
}

// The paths every entry of one decoder lies at.
struct DecoderPaths {
    explicit DecoderPaths(const WicFormat& format) : decoder(format.decoder), container(format.container)
    {
        fit = Join(classKey, {L"CLSID\\", decoder.text}) &&
              Join(server, {L"CLSID\\", decoder.text, L"\\InprocServer32"}) &&
              Join(pattern, {L"CLSID\\", decoder.text, L"\\Patterns\\0"}) &&
              Join(instance, {L"CLSID\\", DecoderCategory, L"\\Instance\\", decoder.text}) &&
              Join(shellEx, {format.extension, L"\\ShellEx"}) &&
              Join(thumbnail, {format.extension, L"\\ShellEx\\", ThumbnailHandler});
    }

    GuidText decoder;
    GuidText container;
    Path classKey;
    Path server;
    Path pattern;
    Path instance;
    Path shellEx;
    Path thumbnail;
    bool fit = false;
};

HRESULT WriteClass(const WicFormat& format, const DecoderPaths& paths, const wchar_t* modulePath)
{
    const GuidText vendor(WicVendor);
    HRESULT result = WriteStrings(HKEY_CLASSES_ROOT, paths.classKey,
                                  {nullptr, format.friendlyName, L"FriendlyName", format.friendlyName, L"Author",
                                   Author, L"Vendor", vendor.text, L"ContainerFormat", paths.container.text, L"Version",
                                   Version, L"MimeTypes", format.mimeType, L"FileExtensions", format.extension});
    if (FAILED(result))
        return result;
    Key key;
    result = key.Create(HKEY_CLASSES_ROOT, paths.classKey);
    for (const wchar_t* flag : {L"SupportAnimation", L"SupportChromakey", L"SupportMultiframe"}) {
        if (SUCCEEDED(result))
            result = key.SetNumber(flag, 0);
    }
    if (SUCCEEDED(result))
        result = key.SetNumber(L"SupportLossless", 1);
    if (FAILED(result))
        return result;
    return WriteStrings(HKEY_CLASSES_ROOT, paths.server, {nullptr, modulePath, L"ThreadingModel", L"Both"});
}

HRESULT WriteFormatsAndPattern(const WicFormat& format, const DecoderPaths& paths)
{
    for (const GUID* pixelFormat :
         {&GUID_WICPixelFormat8bppIndexed, &GUID_WICPixelFormat24bppBGR, &GUID_WICPixelFormat32bppBGRA}) {
        Path path;
        const GuidText text(*pixelFormat);
        if (!Join(path, {paths.classKey, L"\\Formats\\", text.text}))
            return E_FAIL;
        Key key;
        const HRESULT result = key.Create(HKEY_CLASSES_ROOT, path);
        if (FAILED(result))
            return result;
    }
    // The magic at the file's start, every bit of it compared.
    BYTE mask[16];
    if (format.pattern.length > sizeof mask)
        return E_FAIL;
    std::memset(mask, 0xFF, sizeof mask);
    Key key;
    HRESULT result = key.Create(HKEY_CLASSES_ROOT, paths.pattern);
    if (SUCCEEDED(result))
        result = key.SetNumber(L"Position", 0);
    if (SUCCEEDED(result))
        result = key.SetNumber(L"Length", format.pattern.length);
    if (SUCCEEDED(result))
        result = key.SetBytes(L"Pattern", format.pattern.bytes, format.pattern.length);
    if (SUCCEEDED(result))
        result = key.SetBytes(L"Mask", mask, format.pattern.length);
    return result;
}

// A value that other programs may set too: an extension's content type, perceived type, kind
// and thumbnail handler. Registration writes one only where there is none, and marks it in the
// decoder's own class key as written by us; removal takes only a marked value that still holds
// ours. So another program's association is neither overwritten on install nor deleted on
// removal, and a second registration keeps the marks of the first.
struct SharedValue {
    HKEY root;
    const wchar_t* path;
    const wchar_t* name;  // null: the key's default value
    const wchar_t* value;
    const wchar_t* mark;  // the DWORD value of the class key that says registration wrote it
};

struct SharedValues {
    SharedValue values[4];
};

SharedValues SharedValuesOf(const WicFormat& format, const DecoderPaths& paths)
{
    return {{
        {HKEY_CLASSES_ROOT, format.extension, ContentTypeName, format.mimeType, L"WroteContentType"},
        {HKEY_CLASSES_ROOT, format.extension, PerceivedTypeName, PerceivedImage, L"WrotePerceivedType"},
        {HKEY_CLASSES_ROOT, paths.thumbnail, nullptr, PhotoThumbnailProvider, L"WroteThumbnailHandler"},
        {HKEY_LOCAL_MACHINE, KindMap, format.extension, KindPicture, L"WroteKind"},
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

HRESULT WriteShared(const SharedValue& shared, const wchar_t* classKey)
{
    wchar_t value[PathChars] = {};
    DWORD type = 0;
    const LSTATUS read = ReadString(shared.root, shared.path, shared.name, value, type);
    if (read == ERROR_SUCCESS)
        return S_OK;
    if (read != ERROR_FILE_NOT_FOUND)
        return FromStatus(read);
    HRESULT result = WriteStrings(shared.root, shared.path, {shared.name, shared.value});
    Key key;
    if (SUCCEEDED(result))
        result = key.Create(HKEY_CLASSES_ROOT, classKey);
    if (SUCCEEDED(result))
        result = key.SetNumber(shared.mark, 1);
    return result;
}

// Whether registration marked the value as written by us.
bool Wrote(const SharedValue& shared, const wchar_t* classKey)
{
    Key key;
    if (key.Open(HKEY_CLASSES_ROOT, classKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    DWORD mark = 0;
    DWORD type = 0;
    DWORD bytes = sizeof mark;
    return RegQueryValueExW(key.Handle(), shared.mark, nullptr, &type, reinterpret_cast<BYTE*>(&mark), &bytes) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && mark == 1;
}

// Removes the value if it still holds ours.
HRESULT DeleteSharedIfOurs(const SharedValue& shared)
{
    wchar_t value[PathChars] = {};
    DWORD type = 0;
    const LSTATUS read = ReadString(shared.root, shared.path, shared.name, value, type);
    if (read == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (read != ERROR_SUCCESS)
        return FromStatus(read);
    if (type != REG_SZ || lstrcmpiW(value, shared.value) != 0)
        return S_OK;
    Key key;
    const LSTATUS opened = key.Open(shared.root, shared.path, KEY_SET_VALUE);
    if (opened != ERROR_SUCCESS)
        return FromStatus(opened);
    return FromStatus(RegDeleteValueW(key.Handle(), shared.name));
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
    const DecoderPaths paths(format);
    if (!paths.fit)
        return E_FAIL;
    // Long paths (\\?\ and beyond MAX_PATH) are possible.
    constexpr DWORD ModulePathChars = 32768;
    wchar_t* modulePath = new (std::nothrow) wchar_t[ModulePathChars];
    if (modulePath == nullptr)
        return E_OUTOFMEMORY;
    HRESULT result = ModulePath(modulePath, ModulePathChars);
    if (SUCCEEDED(result))
        result = WriteClass(format, paths, modulePath);
    delete[] modulePath;
    if (SUCCEEDED(result))
        result = WriteFormatsAndPattern(format, paths);
    if (SUCCEEDED(result))
        result = WriteStrings(HKEY_CLASSES_ROOT, paths.instance,
                              {L"CLSID", paths.decoder.text, L"FriendlyName", format.friendlyName});
    for (const SharedValue& shared : SharedValuesOf(format, paths).values) {
        if (SUCCEEDED(result))
            result = WriteShared(shared, paths.classKey);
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
    const DecoderPaths paths(format);
    if (!paths.fit)
        return E_FAIL;
    // Every step runs; the first failure is the answer.
    HRESULT result = S_OK;
    const auto step = [&result](HRESULT stepResult) {
        if (SUCCEEDED(result) && FAILED(stepResult))
            result = stepResult;
    };
    // The marks lie in the class key: the shared values go first.
    for (const SharedValue& shared : SharedValuesOf(format, paths).values) {
        if (Wrote(shared, paths.classKey))
            step(DeleteSharedIfOurs(shared));
    }
    step(DeleteTree(HKEY_CLASSES_ROOT, paths.classKey));
    step(DeleteTree(HKEY_CLASSES_ROOT, paths.instance));
    for (const wchar_t* path :
         {static_cast<const wchar_t*>(paths.thumbnail), static_cast<const wchar_t*>(paths.shellEx), format.extension})
        step(DeleteKeyIfEmpty(HKEY_CLASSES_ROOT, path));
    TellShellAssociationsChanged();
    return result;
}
