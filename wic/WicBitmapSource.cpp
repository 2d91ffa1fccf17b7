/*
 * Turns a picture's shape into WIC's pixel format, hands its palette to WIC, and copies a
 * rectangle of its pixels, translating the picture's copy results into HRESULTs.
 */
#include "wic/WicBitmapSource.h"

namespace {

HRESULT ResultOf(CopyResult result)
{
    switch (result) {
    case CopyResult::Copied: return S_OK;
    case CopyResult::BadRectangle:
    case CopyResult::BadStride: return E_INVALIDARG;
    case CopyResult::SmallBuffer: return WINCODEC_ERR_INSUFFICIENTBUFFER;
    }
    // Reached only by a CopyResult outside the cases above.
    return E_FAIL;
}

}  // namespace

PixelOrder WicPixelOrder(bool hasAlpha, int paletteEntries)
{
    // A palette outranks alpha: hasAlpha true with 16 entries still gives Index8.
    return paletteEntries != 0 ? PixelOrder::Index8 : hasAlpha ? PixelOrder::Bgra : PixelOrder::Bgr;
}

const GUID& PixelFormatOf(const BitmapShape& shape)
{
    switch (WicPixelOrder(shape.hasAlpha, shape.paletteEntries)) {
    case PixelOrder::Index8: return GUID_WICPixelFormat8bppIndexed;
    case PixelOrder::Bgra: return GUID_WICPixelFormat32bppBGRA;
    default: return GUID_WICPixelFormat24bppBGR;
    }
}

HRESULT CopyPaletteOf(const PictureBlock& picture, IWICPalette* palette)
{
    // Checked here as well, so a non-palettized picture never reaches InitializeCustom.
    if (picture.PaletteEntries() == 0)
        return WINCODEC_ERR_PALETTEUNAVAILABLE;
    // WICColor is 0xAARRGGBB, as the palette's colours are.
    static_assert(sizeof(WICColor) == sizeof(std::uint32_t));
    return palette->InitializeCustom(const_cast<WICColor*>(picture.Palette()),
                                     static_cast<UINT>(picture.PaletteEntries()));
}

HRESULT CopyFrom(const PictureBlock& picture, const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer)
{
    if (buffer == nullptr)
        return E_INVALIDARG;
    // A null rect means the whole picture: a 640 x 480 picture is read as {0, 0, 640, 480}.
    const PixelRect area = rect == nullptr ? PixelRect{0, 0, picture.Width(), picture.Height()}
                                           : PixelRect{rect->X, rect->Y, rect->Width, rect->Height};
    return ResultOf(picture.Copy(area, stride, bufferBytes, buffer));
}
