// GetPicture of DESMOL through its export with the path of a file holding the input, and every
// byte it hands over held to a plain reading of the file. The input's last byte chooses the
// host: bit 0 set passes a progress callback that asks to stop after row (last byte >> 1).
#include "fuzz/ExportFuzz.h"
#include "fuzz/PicReference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (PicReference::TooLargeToFuzz(data, size))
        return 0;
    const PicReference reference(data, size);

    const FuzzHost host(data, size);
    BitmapBlocks bitmap;
    const int result = host.GetPictureOf(WriteInputFile(data, size), reference.Height(), bitmap);
    const bool handedOver = result == Success || result == Stopped;
    Require(handedOver == reference.Loads(), "GetPicture disagrees with a plain reading of the file");
    Require(handedOver || result == LoadFailed, "GetPicture answered an unknown result");
    if (handedOver)
        CheckBitmap(bitmap, reference.Width(), reference.Height(), host.LastRow(result, reference.Height()), reference);
    return 0;
}
