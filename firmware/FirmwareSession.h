// A firmware update without a window: the port, the 50 ms tick and the hand-over of the
// received bytes that the main window gives the Firmware page, around the same boot-loader
// dialogue. The display is the caller's.
#pragma once

#include "BootLoader.h"
#include "DeviceLink.h"
#include "PortUploadHost.h"

#include <QObject>

class QTimer;

class TFirmwareSession : public QObject, private TRawReceiver {
    Q_OBJECT
public:
    explicit TFirmwareSession(TUploadDisplay& display, QObject* parent = nullptr);
    ~TFirmwareSession() override;

    // Opens the port at the link's speed; false with error set when it cannot be opened.
    bool Open(const QString& port, QString* error);
    // The Start button with this file chosen.
    TUpdateOutcome Update(const QString& hexPath);

    TDeviceLink Link;
    TPortUploadHost Host{Link.Serial};
    TBootLoader Loader;

private:
    bool IsUploading() const override { return Loader.IsUploading(); }
    void ReceiveBytes(const QByteArray& chunk) override { Loader.ReceiveBytes(chunk); }

    QTimer* m_timer = nullptr;
};
