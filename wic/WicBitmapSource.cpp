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
    return E_FAIL;
}

}  // namespace

const GUID& PixelFormatOf(bool hasAlpha)
{
    return hasAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
}

HRESULT CopyFrom(const DecodedPicture& picture, const WICRect* rect, UINT stride, UINT bufferBytes, BYTE* buffer)
{
    if (buffer == nullptr)
        return E_INVALIDARG;
    const PixelRect area = rect == nullptr ? PixelRect{0, 0, picture.Width(), picture.Height()}
                                           : PixelRect{rect->X, rect->Y, rect->Width, rect->Height};
    return ResultOf(picture.Copy(area, stride, bufferBytes, buffer));
}
