// Reading every setting of a connected device, and sending the requests of a change, over the
// link of whoever holds it (the window, or the windowless session): each request goes out once
// the answers to the one before are in, and each answer is awaited for AnswerTicks ticks. It is
// driven from outside, by the 50 ms tick and by every line received, and never waits itself, so
// that the window keeps its one event loop.
#pragma once

#include "DeviceSettings.h"
#include "Dispatcher.h"
#include "LinkSupervisor.h"

#include <functional>

class TDeviceLink;

class TSettingsExchange : private TDispatchTarget {
public:
    explicit TSettingsExchange(TDeviceLink& link);

    // How long each awaited answer may take, in ticks of 50 ms.
    int AnswerTicks = 60;
    // After every step: the steps done of all, and what comes next (empty once done).
    std::function<void(int done, int total, const QString& next)> OnProgress;
    // Once it has ended, whichever way (End() says which).
    std::function<void()> OnEnded;

    // Loads every group again into a fresh State, in the connect sequence's order, then the
    // relay masks of all twenty sources.
    void StartRead();
    // Only the relay masks, into State as it is.
    void StartRelayRead();
    // Each request in turn, the next once the device has acknowledged the one before.
    void StartSend(const QVector<DeviceSettings::TPlannedRequest>& requests);
    // Ends it where it is; the request in flight, if any, is not awaited.
    void Stop();

    // Every line received from the device: it is read into State whether or not a step runs.
    void ReceiveLine(const QByteArray& line);
    // The tick: the wait for the awaited answer, and the line lost under it.
    void Tick();

    enum TEnd { enRunning, enDone, enTimedOut, enLost, enStopped };
    TEnd End() const { return m_end; }
    bool Running() const { return m_end == enRunning; }
    // What the step that did not end was waiting for: "the load of band limits", ...
    QString Awaited() const { return m_awaited; }
    // Why it ended without being done, in the words of both programs; port names the line.
    QString EndReason(const QString& port) const;
    // Requests of StartSend that the device acknowledged, and what each was.
    QStringList Acknowledged() const { return m_acknowledged; }
    int StepCount() const { return int(m_steps.size()); }

    DeviceSettings::TDeviceState State;

    // Describes a planned request as messages name it: "band limits 40M", "radio".
    static QString Describe(const DeviceSettings::TPlannedRequest& request);

private:
    struct TStep {
        Pages::TRequest Request;
        enum TKind { skGroup, skEntry, skAcknowledged } Kind = skGroup;
        DeviceSettings::TKey Key; // skGroup: only its group counts
        QString What;             // "the load of radio", "the change of band limits 40M"
        QString Change;           // skAcknowledged: "band limits 40M"
    };

    void Begin(QVector<TStep> steps);
    void SendCurrent();
    bool CurrentDone() const;
    void Advance();
    void Finish(TEnd end);
    void Answered(DeviceSettings::TGroup group, int index);

    // TDispatchTarget: the replies, read into State; the rest is for the holder to show.
    void AppendLog(const QString& line) override;
    void ShowNotice(const QString&) override {}
    void SetCIVText(const QString&) override {}
    void ShowFirmwareVersion(const QString&) override {}
    void ParseRadioConfig(const TNetPacket& packet) override;
    void ParseAntennaName(const TNetPacket& packet) override;
    void ParseAntennaData(const TNetPacket& packet) override;
    void ParseRelayData(const TNetPacket& packet) override;
    void ParseBandLimit(const TNetPacket& packet) override;
    void ParseSegment(const TNetPacket& packet) override;
    void btnRadioLoadClick() override {}
    void btnLoadAntennasClick() override {}
    void btnLoadNamesClick() override {}
    void btnLoadBandLimitsClick() override {}
    void btnLoadSegmentsClick() override {}

    TDeviceLink& m_link;
    // The replies are read with the dispatcher's own routing. Link replies are the holder's
    // business: this supervisor of its own takes them and does nothing with them.
    TLinkSupervisor m_ownSupervisor;
    TDispatcher m_dispatcher;

    QVector<TStep> m_steps;
    int m_current = 0;
    int m_ticksLeft = 0;
    bool m_acknowledgedNow = false;
    TEnd m_end = enDone;
    QString m_awaited;
    QStringList m_acknowledged;
};
