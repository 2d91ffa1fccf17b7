// IWICBitmapSource as both of the decoders' bitmaps answer it: the frame (the picture,
// decoded on its first pixel request) and a level handed over on its own (a thumbnail).
#pragma once

#include "wic/ComObject.h"
#include "wic/WicPicture.h"

#include <wincodec.h>

const GUID& PixelFormatOf(bool hasAlpha);

// Copies `rect` of `picture` (all of it when `rect` is null) into the caller's buffer.
HRESULT CopyFrom(const DecodedPicture& picture, const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer);

// `Derived` tells its size and alpha (Shape()) and gives the picture its pixels come from
// (Pixels(const DecodedPicture*&), an HRESULT).
template <class Derived, class... Interfaces>
class BitmapSource : public ComObject<Derived, Interfaces...> {
public:
    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override
    {
        if (AnyNull(width, height))
            return E_INVALIDARG;
        const auto& shape = Self().Shape();
        *width = static_cast<UINT>(shape.width);
        *height = static_cast<UINT>(shape.height);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* pixelFormat) override
    {
        return Answer(pixelFormat, PixelFormatOf(Self().Shape().hasAlpha));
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
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer) override
    {
        const DecodedPicture* picture = nullptr;
        const HRESULT got = Self().Pixels(picture);
        if (FAILED(got))
            return got;
        return CopyFrom(*picture, rect, stride, bufferBytes, buffer);
    }

private:
    Derived& Self() { return *static_cast<Derived*>(this); }
};
