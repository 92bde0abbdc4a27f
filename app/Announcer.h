// Tells a screen reader of an outcome that appears away from the keyboard focus: a log line,
// the link state, the end of a firmware update. Qt 6.4 has no call for that; what screen
// readers do speak at once is a notification that is shown (Orca presents one on its
// "showing" event). The announcer is such a notification, invisible to the eye, shown anew
// with each announcement.
#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

class QAccessibleInterface;

class TAnnouncer : public QWidget {
    Q_OBJECT
public:
    explicit TAnnouncer(QWidget* parent);

    // Lines said close together (the replies to one request) go out as one announcement, so
    // that one does not cut the other short.
    void Say(const QString& text);
    // What was said last, as a screen reader reads it.
    QString Spoken() const { return m_spoken; }
    // Whether lines are still being gathered for the next announcement (at most a second).
    bool Gathering() const { return !m_pending.isEmpty(); }

    QAccessibleInterface* CreateAccessible();

signals:
    void Announced(const QString& text);

private:
    void Flush();

    QStringList m_pending;
    QString m_spoken;
    QTimer m_gather; // restarted by each line
    QTimer m_limit;  // ends a long run of lines all the same
};
