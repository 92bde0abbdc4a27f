// The UUCP lock files that serial programs of the old school leave in /run/lock while they hold
// a device (ser2net as a station runs it, minicom, cu): a file LCK..NAME holding the holder's
// process id. This tool takes no such lock (it holds a port by a lock on its descriptor), but
// it honours one, as it honours any other holder.
#pragma once

#include <QString>

namespace UucpLock {

// The live process, other than this one, whose lock file names the device at path (as given,
// or the device a link points to): "ser2net (process 812)"; empty when there is none. A lock
// file whose process is gone is stale and left alone.
QString Holder(const QString& path, const QString& lockFolder = QStringLiteral("/run/lock"));

} // namespace UucpLock
