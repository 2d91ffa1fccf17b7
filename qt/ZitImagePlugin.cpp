// The Qt image-format plug-in of ZIT textures, which Qt loads from its imageformats folder by
// the metadata in zit.json: the key "zit" and the MIME type image/x-zit. PIC is left to the
// image-format plug-ins of KDE, which read it already.
#include "qt/ZitImageHandler.h"

#include <QImageIOPlugin>

#include <new>

class ZitImagePlugin final : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "zit.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (format == "zit")
            return CanRead;
        // No name given: Qt asks every plug-in whether the content is its own.
        if (format.isEmpty() && ZitImageHandler::HasSignature(device))
            return CanRead;
        return {};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        // Without memory for a handler, none: QImageReader reports the format unsupported.
        auto* handler = new (std::nothrow) ZitImageHandler();
        if (handler != nullptr) {
            handler->setDevice(device);
            handler->setFormat(format.isEmpty() ? QByteArray("zit") : format);
        }
        return handler;
    }
};

#include "ZitImagePlugin.moc"
