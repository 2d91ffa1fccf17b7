// IWICBitmapSource as both of the decoders' bitmaps answer it: the frame (the picture,
// decoded on its first pixel request) and a level handed over on its own (a thumbnail).
#pragma once

#include "image/PictureBlock.h"
#include "wic/ComObject.h"

#include <wincodec.h>

// What a bitmap tells before its pixels: its size, whether it has alpha, and a palettized
// picture's colour count.
struct BitmapShape {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    int paletteEntries = 0;
};

// The pixel order of a bitmap: a palette's indices, or straight BGRA with alpha and BGR
// without (WIC's 8bppIndexed, 32bppBGRA and 24bppBGR).
PixelOrder WicPixelOrder(bool hasAlpha, int paletteEntries);
const GUID& PixelFormatOf(const BitmapShape& shape);

// Hands a palettized picture's colours to `palette`, alpha included.
HRESULT CopyPaletteOf(const PictureBlock& picture, IWICPalette* palette);

// Copies `rect` of `picture` (all of it when `rect` is null) into the caller's buffer.
HRESULT CopyFrom(const PictureBlock& picture, const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer);

// `Derived` tells its size, alpha and palette (Shape(), a pointer: null while it has none, as a
// decoder before Initialize) and gives the picture its pixels and palette come from
// (Pixels(const PictureBlock*&), an HRESULT).
template <class Derived, class... Interfaces>
class BitmapSource : public ComObject<Derived, Interfaces...> {
public:
    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override
    {
        const BitmapShape* shape = Self().Shape();
        if (AnyNull(width, height))
            return E_INVALIDARG;
        if (shape == nullptr)
            return WINCODEC_ERR_NOTINITIALIZED;
        *width = static_cast<UINT>(shape->width);
        *height = static_cast<UINT>(shape->height);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* pixelFormat) override
    {
        const BitmapShape* shape = Self().Shape();
        if (shape == nullptr)
            return WINCODEC_ERR_NOTINITIALIZED;
        return Answer(pixelFormat, PixelFormatOf(*shape));
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override
    {
        // A picture of ours stores no resolution: the screen's.
        constexpr double screenDpi = 96.0;
        if (AnyNull(dpiX, dpiY))
            return E_INVALIDARG;
        *dpiX = *dpiY = screenDpi;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override
    {
        const BitmapShape* shape = Self().Shape();
        if (AnyNull(palette))
            return E_INVALIDARG;
        if (shape == nullptr)
            return WINCODEC_ERR_NOTINITIALIZED;
        // Only a palettized picture has one; its colours come with its rows.
        if (shape->paletteEntries == 0)
            return WINCODEC_ERR_PALETTEUNAVAILABLE;
        const PictureBlock* picture = nullptr;
        const HRESULT got = Self().Pixels(picture);
        if (FAILED(got))
            return got;
        return CopyPaletteOf(*picture, palette);
    }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer) override
    {
        const PictureBlock* picture = nullptr;
        const HRESULT got = Self().Pixels(picture);
        if (FAILED(got))
            return got;
        return CopyFrom(*picture, rect, stride, bufferBytes, buffer);
    }

private:
    Derived& Self() { return *static_cast<Derived*>(this); }
};
