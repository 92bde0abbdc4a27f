// The windowless connection: ticks, waits and the replies read into the device state.
#include "DeviceSession.h"

#include "AntennaNames.h"
#include "BandAntennas.h"
#include "BandLimits.h"
#include "MessageCodes.h"
#include "PacketCodec.h"
#include "RadioSetup.h"
#include "Segments.h"

#include <QCoreApplication>
#include <QTimer>

using namespace DeviceSettings;

namespace {

QString Seconds(int ticks) {
    return QString::number(ticks / 20.0, 'f', ticks % 20 ? 2 : 0);
}

} // namespace

TDeviceSession::TDeviceSession(QObject* parent) : QObject(parent) {
    Link.OnLine = [this](const QByteArray& line) {
        TNetPacket packet;
        if (PacketCodec::DecodeLine(line, Link.DeviceAddress, packet) &&
            packet.Cmd == Cmd::LinkReply)
            ++m_linkReplies;
        Dispatcher.ParseData(line);
        m_exchange.ReceiveLine(line);
    };
    // The groups are loaded here, each once; see LoadGroups.
    Dispatcher.RunConnectSequence = false;
    // No port list to keep: nothing here shows one.
    Supervisor.PortNamesText = [] { return QString(); };
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_ticks;
        Link.CountdownTick();
        if (m_polling)
            Supervisor.Tick();
        m_exchange.Tick();
    });
    m_quietTimer = new QTimer(this);
    m_quietTimer->setSingleShot(true);
    connect(m_quietTimer, &QTimer::timeout, this, [this] { m_quiet = true; });
    // Connected after the link's own handler: the chunk has been read when this runs.
    connect(&Link.Serial, &TSerialPort::RxData, this, [this] {
        m_quiet = false;
        m_quietTimer->start(QuietMs);
    });
}

TDeviceSession::~TDeviceSession() {
    Close();
}

void TDeviceSession::Close() {
    m_exchange.Stop();
    m_timer->stop();
    m_quietTimer->stop();
    m_polling = false;
    Link.Serial.Close();
    Supervisor.LinkState = lsDisconnected;
}

TDeviceSession::TWaitEnd TDeviceSession::WaitFor(const std::function<bool()>& done, int ticks,
                                                 bool stoppable) {
    const int end = m_ticks + ticks;
    for (;;) {
        if (done())
            return weDone;
        if (Link.Serial.Lost())
            return weLost;
        if (stoppable && ShouldStop && ShouldStop()) {
            m_stopped = true;
            return weStopped;
        }
        if (m_ticks >= end)
            return weTimedOut;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TDeviceSession::SetWaitError(TWaitEnd end, const QString& what) {
    if (end == weLost)
        // The line says what went: the adapter, or the server and why.
        Error = QStringLiteral("The device is gone: %1").arg(Link.Serial.LostReason());
    else if (end == weStopped)
        Error = QStringLiteral("Stopped while waiting for %1").arg(what);
    else
        Error = QStringLiteral("The device did not answer %1 within %2 s")
                    .arg(what, Seconds(AnswerTicks));
}

bool TDeviceSession::Connect(const QString& port, int radioNumber) {
    m_port = port;
    m_stopped = false;
    m_versionSeen = false;
    m_linkReplies = 0;
    m_exchange.Stop();
    State = TDeviceState();
    QString openError;
    if (!Supervisor.Connect(port, radioNumber - 1, &openError)) {
        Error = openError; // it names the port, and the group that grants access
        return false;
    }
    m_polling = true;
    m_timer->start();
    // The window's first tick polls at once; here it comes without the wait for the timer.
    Supervisor.Tick();
    // The supervisor gives up by itself after its last poll goes unanswered.
    const TWaitEnd end = WaitFor([this] { return Supervisor.LinkState != lsConnecting; }, 1 << 30);
    if (end != weDone || Supervisor.LinkState != lsConnected) {
        m_polling = false;
        if (end != weDone)
            SetWaitError(end, QStringLiteral("the device's answer"));
        else
            Error = QStringLiteral("No answer from radio %1's device (address 0x%2) on %3")
                        .arg(radioNumber)
                        .arg(Link.DeviceAddress, 2, 16, QLatin1Char('0'))
                        .arg(port);
        // Another kind of server at the address says so itself.
        if (const QString said = Link.Serial.OpeningText(); end == weDone && !said.isEmpty())
            Error += QStringLiteral("; the server sent \"%1\" (no serial server?)").arg(said);
        return false;
    }
    // From here the requests are paced by the answers; a poll now would fall between a
    // request and its answers.
    m_polling = false;
    if (!WaitForPollAnswers() || !LoadGroups())
        return false;
    m_exchange.StartRelayRead();
    return RunExchange();
}

// The answers to the polls: a link reply to each poll sent (a slow device may still owe some),
// and after a session's first poll the firmware version. A device that sends no version has
// finished once the line stays quiet; the window's pause is the longest wait either way.
bool TDeviceSession::WaitForPollAnswers() {
    const int polls = TLinkSupervisor::kConnectAttempts - Supervisor.ConnectAttempts;
    m_quiet = false;
    m_quietTimer->start(QuietMs);
    const TWaitEnd end = WaitFor(
        [this, polls] {
            return m_linkReplies >= polls &&
                   (m_versionSeen || (m_quiet && Link.Receiver().RxLine().isEmpty()));
        },
        TDispatcher::kConnectSequencePauseTicks);
    if (end == weLost || end == weStopped) {
        SetWaitError(end, QStringLiteral("the device's answer"));
        return false;
    }
    return true;
}

// The connect sequence's loads, each once, in its order: the next request goes out as soon as
// every entry of the group before has come in, or after the sequence's pause when some are
// still missing; a device that is slow or leaves an entry out gets what the window gives it.
bool TDeviceSession::LoadGroups() {
    const QVector<Pages::TRequest> loads = LoadRequests();
    const TGroup groups[] = {sgRadio, sgBandAntennas, sgNames, sgBandLimits, sgSegments};
    for (int i = 0; i < loads.size(); ++i) {
        SendRequest(loads.at(i));
        const TWaitEnd end =
            WaitFor([this, group = groups[i]] { return MissingSections({group}).isEmpty(); },
                    TDispatcher::kConnectSequencePauseTicks);
        if (end == weLost || end == weStopped) {
            SetWaitError(end, QStringLiteral("the load of ") + SectionName(groups[i]));
            return false;
        }
    }
    return WaitForGroups({sgRadio, sgNames, sgBandAntennas, sgBandLimits, sgSegments}, AnswerTicks);
}

QStringList TDeviceSession::MissingSections(const QVector<TGroup>& groups) const {
    QStringList names;
    for (const TKey& key : State.Missing())
        if (groups.contains(key.Group) && !names.contains(SectionName(key.Group)))
            names << SectionName(key.Group);
    return names;
}

bool TDeviceSession::WaitForGroups(const QVector<TGroup>& groups, int ticks) {
    const TWaitEnd end =
        WaitFor([this, &groups] { return MissingSections(groups).isEmpty(); }, ticks);
    if (end != weDone)
        SetWaitError(end, QStringLiteral("the load of ") +
                              MissingSections(groups).join(QStringLiteral(", ")));
    return end == weDone;
}

bool TDeviceSession::RunExchange(bool stoppable) {
    m_exchange.AnswerTicks = AnswerTicks;
    const TWaitEnd end = WaitFor([this] { return !m_exchange.Running(); }, 1 << 30, stoppable);
    if (end == weDone && m_exchange.End() == TSettingsExchange::enDone)
        return true;
    if (end == weDone) {
        Error = m_exchange.EndReason(m_port);
        return false;
    }
    const QString awaited = m_exchange.Awaited();
    m_exchange.Stop();
    SetWaitError(end, awaited);
    return false;
}

bool TDeviceSession::Reload() {
    m_exchange.AnswerTicks = AnswerTicks;
    m_exchange.StartRead();
    return RunExchange();
}

bool TDeviceSession::Send(const TPlannedRequest& request) {
    m_exchange.AnswerTicks = AnswerTicks;
    m_exchange.StartSend({request});
    // A change in flight is let finish, whatever ShouldStop says.
    return RunExchange(false);
}

void TDeviceSession::SendRequest(const Pages::TRequest& request) {
    Link.SendPacket(Link.DeviceAddress, request.Cmd, request.Payload);
}

// --- What the dispatcher hands over ------------------------------------------------------

void TDeviceSession::AppendLog(const QString& line) {
    if (OnLog)
        OnLog(line);
}

void TDeviceSession::ShowNotice(const QString& text) {
    if (OnLog)
        OnLog(text);
}

void TDeviceSession::ShowFirmwareVersion(const QString& text) {
    m_versionSeen = true;
    if (OnLog)
        OnLog(text);
}

// The connect sequence's Load requests, as the pages send them; only the window's sequence
// calls them (see LoadGroups).
void TDeviceSession::btnRadioLoadClick() {
    SendRequest(RadioSetup::LoadRequest());
}
void TDeviceSession::btnLoadAntennasClick() {
    SendRequest(BandAntennas::LoadRequest());
}
void TDeviceSession::btnLoadNamesClick() {
    SendRequest(AntennaNames::LoadRequest());
}
void TDeviceSession::btnLoadBandLimitsClick() {
    SendRequest(BandLimits::LoadRequest());
}
void TDeviceSession::btnLoadSegmentsClick() {
    SendRequest(Segments::LoadRequest());
}
