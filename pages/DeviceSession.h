// A connection to the device without a window: the window's own link, link supervisor and
// dispatcher, driven by the same 50 ms tick, with every reply read into a TDeviceState. The
// supervisor polls as the window does until the device answers; the groups are then loaded
// once each, in the order of the window's connect sequence, every request sent as soon as the
// answers to the one before are complete (at the latest after the window's pause), and the
// supervisor polls no more, so that no request reaches the device while it still answers. The
// relay masks, which the window loads one source at a time as the user picks it, are loaded
// here for all twenty sources.
#pragma once

#include "DeviceLink.h"
#include "DeviceSettings.h"
#include "Dispatcher.h"
#include "LinkSupervisor.h"
#include "SettingsExchange.h"

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

class TDeviceSession : public QObject, private TDispatchTarget {
    Q_OBJECT
public:
    explicit TDeviceSession(QObject* parent = nullptr);
    ~TDeviceSession() override;

    // How long each awaited answer may take, in ticks of 50 ms.
    int AnswerTicks = 60;
    // Every line the window would append to its message log.
    std::function<void(const QString& line)> OnLog;
    // Asked whenever a wait of Connect or Reload wakes up; true ends the wait there (Ctrl-C),
    // with Stopped set. Send awaits its acknowledgement regardless.
    std::function<bool()> ShouldStop;
    // How long the line must stay quiet after the link reply before the first load goes out
    // when no firmware version follows it: about 58 characters at 57,600 baud, more than the
    // longest frame the device sends.
    int QuietMs = 10;

    // Opens port, polls the device of radio 1..4 as the window does, loads every group once,
    // then the relay masks of every source. False, with Error set, when the port cannot be
    // opened, the device does not answer, an answer is missing, the port is lost or the wait
    // was stopped.
    bool Connect(const QString& port, int radioNumber);
    // Loads every group again into a fresh State.
    bool Reload();
    // Sends one request of a change and waits for the device to acknowledge it.
    bool Send(const DeviceSettings::TPlannedRequest& request);
    void Close();

    QString Error;
    bool Lost() const { return Link.Serial.Lost(); }
    bool Stopped() const { return m_stopped; }
    int Ticks() const { return m_ticks; }

    TDeviceLink Link;
    TLinkSupervisor Supervisor{Link};
    TDispatcher Dispatcher{Link, Supervisor, *this};

private:
    // Reads the replies into its State and paces the loads after the connect and every change.
    TSettingsExchange m_exchange{Link};

public:
    DeviceSettings::TDeviceState& State = m_exchange.State;

private:
    // The exchange run to its end; false, with Error set, when it was not done.
    bool RunExchange(bool stoppable = true);
    enum TWaitEnd { weDone, weTimedOut, weLost, weStopped };
    // stoppable false: a change in flight is let finish, whatever ShouldStop says.
    TWaitEnd WaitFor(const std::function<bool()>& done, int ticks, bool stoppable = true);
    QStringList MissingSections(const QVector<DeviceSettings::TGroup>& groups) const;
    bool WaitForGroups(const QVector<DeviceSettings::TGroup>& groups, int ticks);
    bool WaitForPollAnswers();
    bool LoadGroups();
    void SetWaitError(TWaitEnd end, const QString& what);

    // TDispatchTarget
    void AppendLog(const QString& line) override;
    void ShowNotice(const QString& text) override;
    void SetCIVText(const QString&) override {}
    void ShowFirmwareVersion(const QString& text) override;
    // The replies are read by the exchange.
    void ParseRadioConfig(const TNetPacket&) override {}
    void ParseAntennaName(const TNetPacket&) override {}
    void ParseAntennaData(const TNetPacket&) override {}
    void ParseRelayData(const TNetPacket&) override {}
    void ParseBandLimit(const TNetPacket&) override {}
    void ParseSegment(const TNetPacket&) override {}
    void btnRadioLoadClick() override;
    void btnLoadAntennasClick() override;
    void btnLoadNamesClick() override;
    void btnLoadBandLimitsClick() override;
    void btnLoadSegmentsClick() override;

    void SendRequest(const Pages::TRequest& request);

    QTimer* m_timer = nullptr;
    int m_ticks = 0;
    // The supervisor's share of the tick runs only until the device has answered.
    bool m_polling = false;
    bool m_stopped = false;
    // Set when the line has been quiet for QuietMs; the firmware version ends the poll's
    // answers at once.
    QTimer* m_quietTimer = nullptr;
    bool m_quiet = false;
    bool m_versionSeen = false;
    int m_linkReplies = 0;
    QString m_port;
};
