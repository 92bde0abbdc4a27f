// The windowless firmware update.
#include "FirmwareSession.h"

#include <QTimer>

// Runs a firmware update without a window: after Open, Update blocks until the upload has ended,
// while a timer supplies the ticks its time-outs count.
TFirmwareSession::TFirmwareSession(TUploadDisplay& display, QObject* parent)
    : QObject(parent), Loader(Host, display) {
    Link.SetRawReceiver(this);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    // TBootLoader's limits assume 50 ms ticks: AckTicks, 75, fails on the 76th, after about 3.8 s.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] { Loader.TimerTick(); });
}

TFirmwareSession::~TFirmwareSession() {
    m_timer->stop();
    Link.Serial.Close();
}

bool TFirmwareSession::Open(const QString& port, QString* error) {
    Link.Serial.SetDevice(port);
    return Link.Serial.Open(error);
}

TUpdateOutcome TFirmwareSession::Update(const QString& hexPath) {
    // Without ticks, a silent device would never time out.
    m_timer->start();
    const TUpdateOutcome outcome = Loader.StartUpdate(hexPath, true);
    m_timer->stop();
    return outcome;
}
