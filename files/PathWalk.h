// The walk under every write of the program: a path opened one name at a time, as the kernel
// resolves it, each symbolic link judged by the shared-folder rule on what was opened (the link
// and its folder as they are, never a second look by name). Used by SharedFolder.cpp and
// WholeFile.cpp only.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace ProgramFile {

// Where the last name of a path lies: its folder held open, so that what is written there is
// written in the folder that was checked.
class TPlace {
public:
    TPlace() = default;
    TPlace(TPlace&& other) noexcept;
    TPlace& operator=(TPlace&& other) noexcept;
    TPlace(const TPlace&) = delete;
    TPlace& operator=(const TPlace&) = delete;
    ~TPlace();

    int Folder = -1;           // the folder, opened with O_PATH
    struct stat FolderStat {}; // of the opened folder
    QByteArray Name;           // the last name in Folder
    QString Shown;             // the path as messages name it
    QString FolderShown;
    bool Exists = false; // something lies at Name; Stat is what, not followed
    struct stat Stat {};
    bool MagicLink = false; // a link of /proc/PID/fd that stands for an open file
    QString Refusal;        // the rule refused a link on the way
    int Error = 0;          // the walk failed with the system's error

    bool IsFound() const { return Refusal.isEmpty() && Error == 0; }
    // Why the place cannot be written: the rule's refusal or the system's reason.
    QString Problem() const;
};

enum class TLastLink { Follow, Keep };

// Walks path. A link as the last name is followed (Follow) or is itself the place (Keep).
TPlace Walk(const QString& path, TLastLink last);

// A link planted at the last name between the walk and the open makes the open fail (it never
// follows one unjudged); a new walk then judges the link. The same for a file put in place of
// the one judged. Bounded, so that a swap without end cannot hold the program.
constexpr int MaxWalks = 8;

// The folder is shared: everyone may write to it, and its sticky bit keeps each user's entries
// to that user.
bool IsSharedFolder(const struct stat& folder);

// The kernel's protected_regular rule: an existing regular file of another user (neither the
// caller nor the folder's owner) in a shared folder is not opened for writing. Empty, or why.
QString OtherUsersFile(const TPlace& place, const struct stat& file);

} // namespace ProgramFile
