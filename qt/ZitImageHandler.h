// The Qt image handler of ZIT textures, what QImageReader reads them through: level 0 as the
// KOBRAN plug-in shows it, with the alpha it decodes, each row converted from the device's
// bytes straight into the QImage's scan lines (the format's row stream, image/RowStream.h).
// The size and the QImage format come from the header alone; a scaled read starts from the
// smallest level of a texture's mipmap chain at least as large. The device is read no further
// than the header describes, and a file or a pipe are read alike.
#pragma once

#include <QImageIOHandler>
#include <QSize>

class ZitImageHandler final : public QImageIOHandler {
public:
    ZitImageHandler() = default;

    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

    // Whether the device's next bytes begin a texture as the plug-in's IsSupported reads one
    // ("ZT"): what a reader told the format (by a name or the caller) asks. Peeks only.
    static bool CanRead(QIODevice* device);
    // Whether they begin "ZT" and a format code of the table, as the MIME type's magic has it:
    // strong enough to tell a texture by its content alone ("ZT" also begins text). Peeks only.
    static bool HasSignature(QIODevice* device);

private:
    // What ScaledSize asked for; invalid when the picture is read at its own size.
    QSize scaledSize;
};
