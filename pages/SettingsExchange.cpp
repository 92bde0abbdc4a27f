// The steps of a read or a change, each ended by the device's answer or by its time.
#include "SettingsExchange.h"

#include "DeviceLink.h"

using namespace DeviceSettings;

namespace {

// One tick is 1/20 s, so two decimals are enough for any count: 60 ticks give "3", 50 give "2.50".
QString Seconds(int ticks) {
    return QString::number(ticks / 20.0, 'f', ticks % 20 ? 2 : 0);
}

} // namespace

TSettingsExchange::TSettingsExchange(TDeviceLink& link)
    : m_link(link), m_ownSupervisor(link), m_dispatcher(link, m_ownSupervisor, *this) {
    // The loads are sent by the steps of this class, one at a time, so the dispatcher's own
    // sequence stays off.
    m_dispatcher.RunConnectSequence = false;
}

// Index 0 stands for a whole group, which is named by its section alone.
QString TSettingsExchange::Describe(const TPlannedRequest& request) {
    return request.Answer.Index ? DeviceSettings::Describe(request.Answer)
                                : SectionName(request.Answer.Group);
}

void TSettingsExchange::StartRead() {
    State = TDeviceState();
    const QVector<Pages::TRequest> loads = LoadRequests();
    // Must match the order and number of LoadRequests(): the group at position i decides which
    // values end the wait for load i.
    const TGroup groups[] = {sgRadio, sgBandAntennas, sgNames, sgBandLimits, sgSegments};
    QVector<TStep> steps;
    for (int i = 0; i < loads.size(); ++i)
        steps << TStep{loads.at(i), TStep::skGroup, TKey{groups[i], 0},
                       QStringLiteral("the load of ") + SectionName(groups[i]), QString()};
    for (int source = 1; source <= Pages::SourceCount; ++source) {
        const TKey key{sgRelays, source};
        steps << TStep{RelayLoadRequest(source), TStep::skEntry, key,
                       QStringLiteral("the load of ") + DeviceSettings::Describe(key), QString()};
    }
    Begin(steps);
}

// State is not reset here. SendCurrent removes each source's old mask just before asking for it,
// so the other groups keep their values.
void TSettingsExchange::StartRelayRead() {
    QVector<TStep> steps;
    for (int source = 1; source <= Pages::SourceCount; ++source) {
        const TKey key{sgRelays, source};
        steps << TStep{RelayLoadRequest(source), TStep::skEntry, key,
                       QStringLiteral("the load of ") + DeviceSettings::Describe(key), QString()};
    }
    Begin(steps);
}

void TSettingsExchange::StartSend(const QVector<TPlannedRequest>& requests) {
    QVector<TStep> steps;
    for (const TPlannedRequest& request : requests)
        steps << TStep{request.Request, TStep::skAcknowledged, request.Answer,
                       QStringLiteral("the change of ") + Describe(request), Describe(request)};
    // Cleared only here, so the list of the last send outlives a later read.
    m_acknowledged.clear();
    Begin(steps);
}

void TSettingsExchange::Begin(QVector<TStep> steps) {
    m_steps = std::move(steps);
    m_current = 0;
    m_awaited.clear();
    m_end = enRunning;
    // SendCurrent needs a step to look at. With none the exchange is done at once, and OnEnded
    // runs before the Start call returns.
    if (m_steps.isEmpty()) {
        Finish(enDone);
        return;
    }
    SendCurrent();
}

void TSettingsExchange::SendCurrent() {
    const TStep& step = m_steps.at(m_current);
    // A relay source's mask counts only when it comes in answer to this request.
    if (step.Kind == TStep::skEntry)
        State.Values.remove(step.Key);
    // Cleared for each request, so that an acknowledgement of the step before cannot end this one.
    m_acknowledgedNow = false;
    m_ticksLeft = AnswerTicks;
    m_awaited = step.What;
    m_link.SendPacket(m_link.DeviceAddress, step.Request.Cmd, step.Request.Payload);
}

bool TSettingsExchange::CurrentDone() const {
    const TStep& step = m_steps.at(m_current);
    switch (step.Kind) {
    // A group's values may come in several packets; the step ends when none of its keys is missing
    // from State.
    case TStep::skGroup:
        for (const TKey& key : State.Missing())
            if (key.Group == step.Key.Group)
                return false;
        return true;
    case TStep::skEntry:
        return State.Values.contains(step.Key);
    case TStep::skAcknowledged:
        return m_acknowledgedNow;
    }
    return false;
}

// Ends each step that is satisfied and sends the next. It loops because a group whose values are
// already in State is done as soon as its request is out; entry and acknowledged steps are reset
// by SendCurrent and so wait for a later line.
void TSettingsExchange::Advance() {
    while (Running() && CurrentDone()) {
        // Noted before OnProgress runs, so the callback already finds the change in
        // Acknowledged().
        if (m_steps.at(m_current).Kind == TStep::skAcknowledged)
            m_acknowledged << m_steps.at(m_current).Change;
        ++m_current;
        if (OnProgress)
            OnProgress(m_current, int(m_steps.size()),
                       m_current < m_steps.size() ? m_steps.at(m_current).What : QString());
        if (m_current == m_steps.size()) {
            Finish(enDone);
            return;
        }
        SendCurrent();
    }
}

void TSettingsExchange::Finish(TEnd end) {
    m_end = end;
    // After any other end the text stays, since EndReason and Awaited() name the step that was not
    // answered.
    if (end == enDone)
        m_awaited.clear();
    // Comes last, with m_end already set, so the callback can read End() or start another
    // exchange.
    if (OnEnded)
        OnEnded();
}

void TSettingsExchange::Stop() {
    if (Running())
        Finish(enStopped);
}

void TSettingsExchange::ReceiveLine(const QByteArray& line) {
    // The dispatcher calls the Parse overrides below, which only fill State and set
    // m_acknowledgedNow; the next request goes out from Advance, after the line has been read.
    m_dispatcher.ParseData(line);
    if (Running())
        Advance();
}

void TSettingsExchange::Tick() {
    if (!Running())
        return;
    // Checked before the countdown, so that an unplugged device is reported as gone and not as
    // silent.
    if (m_link.Serial.Lost() || !m_link.Serial.Active()) {
        Finish(enLost);
        return;
    }
    // The count is set only when a request is sent. A group step must therefore get all its values
    // within AnswerTicks, 60 ticks or 3 s by default; a partial answer does not extend it.
    if (--m_ticksLeft <= 0)
        Finish(enTimedOut);
}

QString TSettingsExchange::EndReason(const QString& port) const {
    switch (m_end) {
    case enLost:
        return QStringLiteral("The device is gone: %1 was closed under the link (unplugged?)")
            .arg(port);
    case enStopped:
        return QStringLiteral("Stopped while waiting for %1").arg(m_awaited);
    case enTimedOut:
        return QStringLiteral("The device did not answer %1 within %2 s")
            .arg(m_awaited, Seconds(AnswerTicks));
    case enRunning:
    case enDone:
        break;
    }
    return QString();
}

// Marks the change in flight as acknowledged. Read steps return early, as CurrentDone judges them
// by State.
void TSettingsExchange::Answered(TGroup group, int index) {
    if (!Running() || m_steps.at(m_current).Kind != TStep::skAcknowledged)
        return;
    const TKey& awaited = m_steps.at(m_current).Key;
    // An awaited index of 0 takes any answer of the group. Otherwise the index must match: a
    // change of relay source 4 is not ended by a reply for source 5.
    if (awaited.Group == group && (awaited.Index == 0 || awaited.Index == index))
        m_acknowledgedNow = true;
}

// --- What the dispatcher hands over ------------------------------------------------------

void TSettingsExchange::AppendLog(const QString&) {
    // The radio setup's acknowledgement carries nothing but its log line.
    Answered(sgRadio, 0);
}

void TSettingsExchange::ParseRadioConfig(const TNetPacket& packet) {
    // A packet that State does not accept acknowledges nothing, so the step goes on waiting; the
    // same holds for the handlers below.
    if (State.ApplyRadioConfig(packet))
        Answered(sgRadio, 0);
}

void TSettingsExchange::ParseAntennaName(const TNetPacket& packet) {
    int antenna = 0;
    // The index comes out of the packet itself, so Answered can compare it with the entry that was
    // changed.
    if (State.ApplyAntennaName(packet, &antenna))
        Answered(sgNames, antenna);
}

void TSettingsExchange::ParseAntennaData(const TNetPacket& packet) {
    if (State.ApplyAntennaData(packet))
        Answered(sgBandAntennas, 0);
}

void TSettingsExchange::ParseRelayData(const TNetPacket& packet) {
    int source = 0;
    if (State.ApplyRelayData(packet, &source))
        Answered(sgRelays, source);
}

void TSettingsExchange::ParseBandLimit(const TNetPacket& packet) {
    int band = 0;
    if (State.ApplyBandLimit(packet, &band))
        Answered(sgBandLimits, band);
}

void TSettingsExchange::ParseSegment(const TNetPacket& packet) {
    int segment = 0;
    if (State.ApplySegment(packet, &segment))
        Answered(sgSegments, segment);
}
