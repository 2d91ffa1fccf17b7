// The Qt image handler of ZIT textures, what QImageReader reads them through: level 0 as the
// KOBRAN plug-in shows it, with the alpha a host shows. It is a host of the picture driver
// (image/PictureDriver.h), which reads the device's bytes straight into the QImage's scan
// lines: a palettized texture as its indices with its colour table (Format_Indexed8), as Qt's
// own readers hand an 8-bit picture, others as colours. The size and the QImage format come
// from the header alone, peeked once per device; a scaled read starts from the smallest level
// of a texture's mipmap chain at least as large that the file holds. The device is read no
// further than the header describes, and a file or a pipe are read alike; a file's bytes that
// the level does not need are skipped.
#pragma once

#include <QImageIOHandler>
#include <QSize>

#include <memory>

class ZitImageHandler final : public QImageIOHandler {
public:
    ZitImageHandler();
    ~ZitImageHandler() override;

    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

    // Whether the device's next bytes begin "ZT" and a format code of the table, as the MIME
    // type's magic has it: strong enough to tell a texture by its content alone ("ZT" also
    // begins text). Peeks only.
    static bool HasSignature(QIODevice* device);

private:
    struct Reading;
    // The device's texture with its header read, from the first question on; null before.
    Reading* Open() const;

    // What ScaledSize asked for; invalid when the picture is read at its own size.
    QSize scaledSize;
    mutable std::unique_ptr<Reading> reading;
};
