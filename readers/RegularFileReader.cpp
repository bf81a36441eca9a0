#include "readers/RegularFileReader.h"

#include <atomic>
#include <cstring>

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
 #include <share.h>
 #include <sys/stat.h>
 #include <sys/types.h>
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <cerrno>
 #include <dirent.h>
 #include <fcntl.h>
 #include <strings.h>
 #include <sys/stat.h>
 #include <time.h>
 #include <unistd.h>
#endif

namespace vorn
{
namespace
{
#if JUCE_WINDOWS
using Stat = struct _stat64;

int openForReading (const juce::File& file)
{
    int fd = -1;
    if (_wsopen_s (&fd, file.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0) != 0)
        return -1;
    return fd;
}

bool statOf (int fd, Stat& st) { return _fstat64 (fd, &st) == 0; }
bool isRegular (const Stat& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
long long readSome (int fd, char* into, size_t count) { return _read (fd, into, (unsigned int) count); }
void closeHandle (int fd) { _close (fd); }

// A time in steps of 100 nanoseconds, as seconds and nanoseconds.
void setTime (const FILETIME& t, juce::int64& seconds, juce::int64& nanoseconds)
{
    const auto ticks = (juce::int64) (((juce::uint64) t.dwHighDateTime << 32) | t.dwLowDateTime);
    seconds = ticks / 10000000;
    nanoseconds = (ticks % 10000000) * 100;
}

// What a folder listing gives of a file as well: no identity, the size and
// the last-write and creation times.
FileStamp stampOf (juce::int64 size, const FILETIME& written, const FILETIME& created)
{
    FileStamp stamp;
    stamp.size = size;
    setTime (written, stamp.modifiedSeconds, stamp.modifiedNanoseconds);
    setTime (created, stamp.changedSeconds, stamp.changedNanoseconds);
    return stamp;
}

FileStamp stampOfHandle (int fd, const Stat& st)
{
    // Without the handle's times the stamp is one no listing gives, so the
    // file is read again next time.
    BY_HANDLE_FILE_INFORMATION info {};
    if (! GetFileInformationByHandle ((HANDLE) _get_osfhandle (fd), &info))
    {
        FileStamp unknown;
        unknown.size = (juce::int64) st.st_size;
        unknown.changedNanoseconds = -1;
        return unknown;
    }
    return stampOf ((juce::int64) st.st_size, info.ftLastWriteTime, info.ftCreationTime);
}
#else
using Stat = struct stat;

int openForReading (const juce::File& file)
{
    // Non-blocking, so that opening a pipe or a device returns at once; the
    // handle is then refused for not being a regular file.
    int fd;
    do
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool statOf (int fd, Stat& st) { return ::fstat (fd, &st) == 0; }
bool isRegular (const Stat& st) { return S_ISREG (st.st_mode); }

long long readSome (int fd, char* into, size_t count)
{
    ssize_t n;
    do
        n = ::read (fd, into, count);
    while (n < 0 && errno == EINTR);
    return (long long) n;
}

void closeHandle (int fd) { ::close (fd); }

FileStamp stampOf (const Stat& st)
{
   #if JUCE_MAC || JUCE_IOS
    const auto& modified = st.st_mtimespec;
    const auto& changed = st.st_ctimespec;
   #else
    const auto& modified = st.st_mtim;
    const auto& changed = st.st_ctim;
   #endif
    return { (juce::uint64) st.st_dev, (juce::uint64) st.st_ino, (juce::int64) st.st_size,
             (juce::int64) modified.tv_sec, (juce::int64) modified.tv_nsec,
             (juce::int64) changed.tv_sec, (juce::int64) changed.tv_nsec };
}

FileStamp stampOfHandle (int, const Stat& st) { return stampOf (st); }
#endif

std::atomic<FileStampFilter> stampFilter { nullptr };

// A stamp as the system gave it, or as a test's filter makes it.
FileStamp given (FileStamp stamp) noexcept
{
    if (const auto filter = stampFilter.load (std::memory_order_acquire))
        filter (stamp);
    return stamp;
}

constexpr juce::int64 nanosecondsPerSecond = 1'000'000'000;

class Handle
{
public:
    explicit Handle (int f) : fd (f) {}
    ~Handle() { if (fd >= 0) closeHandle (fd); }
    int get() const { return fd; }

private:
    int fd;
    JUCE_DECLARE_NON_COPYABLE (Handle)
};
} // namespace

FileTime fileSystemTimeNow() noexcept
{
    FileTime now;
   #if JUCE_WINDOWS
    // The coarse system time: behind the precise one by up to a tick, which
    // only makes a file count as recently changed a little longer.
    FILETIME t {};
    GetSystemTimeAsFileTime (&t);
    setTime (t, now.seconds, now.nanoseconds);
   #else
    timespec t {};
    ::clock_gettime (CLOCK_REALTIME, &t);
    now = { (juce::int64) t.tv_sec, (juce::int64) t.tv_nsec };
   #endif
    return now;
}

bool mayHideLaterChanges (const FileStamp& stamp, FileTime readAt) noexcept
{
    const auto changed = stamp.changeTime();
    const auto margin = changed.nanoseconds == 0 ? wholeSecondsChangeMarginNanoseconds : changeMarginNanoseconds;

    // readAt less the margin, its nanoseconds kept within one second.
    auto seconds = readAt.seconds - margin / nanosecondsPerSecond;
    auto nanoseconds = readAt.nanoseconds - margin % nanosecondsPerSecond;
    if (nanoseconds < 0)
    {
        nanoseconds += nanosecondsPerSecond;
        --seconds;
    }

    return changed.seconds != seconds ? changed.seconds > seconds : changed.nanoseconds >= nanoseconds;
}

void setFileStampFilter (FileStampFilter filter) noexcept
{
    stampFilter.store (filter, std::memory_order_release);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, FileStamp* stamp)
{
    const Handle handle (openForReading (file));
    if (handle.get() < 0)
        return {};

    Stat st {};
    if (! statOf (handle.get(), st))
        return {};

    if (stamp != nullptr)
        *stamp = given (stampOfHandle (handle.get(), st));

    if (! isRegular (st) || st.st_size <= 0 || (unsigned long long) st.st_size > maxBytes)
        return {};

    // The size the handle reports, read whole; a file that shrank meanwhile
    // gives what it still holds, one that grew gives no more than was stamped.
    const auto size = (size_t) st.st_size;
    juce::MemoryBlock data (size);
    size_t done = 0;

    while (done < size)
    {
        const auto n = readSome (handle.get(), static_cast<char*> (data.getData()) + done, size - done);
        if (n <= 0)
            break;
        done += (size_t) n;
    }

    if (done == 0)
        return {};

    data.setSize (done);
    return data;
}

#if JUCE_WINDOWS
std::vector<ListedFileStamp> listFilesWithExtension (const juce::File& folder, const juce::String& extension)
{
    // The system's listing gives each file's size and times with its name.
    // A link is described by the listing as itself and by a handle as its
    // target, so its stamps never agree and it is read on every listing.
    std::vector<ListedFileStamp> found;
    WIN32_FIND_DATAW data {};
    const auto pattern = folder.getFullPathName() + "\\*";
    const HANDLE search = FindFirstFileW (pattern.toWideCharPointer(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return found;

    do
    {
        const juce::String name (data.cFileName);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ! name.endsWithIgnoreCase (extension))
            continue;

        const auto size = (juce::int64) (((juce::uint64) data.nFileSizeHigh << 32) | data.nFileSizeLow);
        found.push_back ({ name, given (stampOf (size, data.ftLastWriteTime, data.ftCreationTime)), true });
    }
    while (FindNextFileW (search, &data));

    FindClose (search);
    return found;
}
#else
std::vector<ListedFileStamp> listFilesWithExtension (const juce::File& folder, const juce::String& extension)
{
    std::vector<ListedFileStamp> found;

    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return found;

    const auto* ext = extension.toRawUTF8();
    const auto extBytes = std::strlen (ext);

    while (const auto* entry = ::readdir (dir))
    {
        const auto nameBytes = std::strlen (entry->d_name);
        if (nameBytes < extBytes || ::strncasecmp (entry->d_name + nameBytes - extBytes, ext, extBytes) != 0)
            continue;

        auto name = juce::String::fromUTF8 (entry->d_name, (int) nameBytes);

        // The entry's own type, where the folder gives one that is no
        // regular file and no link: folders are passed over, and the rest is
        // listed as no regular file without a look-up.
        switch (entry->d_type)
        {
            case DT_DIR:
                continue;
            case DT_FIFO: case DT_CHR: case DT_BLK: case DT_SOCK:
                found.push_back ({ std::move (name), {}, false });
                continue;
            default:
                break;
        }

        // Regular files, links and entries of no given type are looked up,
        // through links, as a file's content would be read.
        Stat st {};
        if (::fstatat (::dirfd (dir), entry->d_name, &st, 0) != 0)
        {
            found.push_back ({ std::move (name), {}, false });
            continue;
        }

        if (S_ISDIR (st.st_mode))
            continue;

        if (S_ISREG (st.st_mode))
            found.push_back ({ std::move (name), given (stampOf (st)), true });
        else
            found.push_back ({ std::move (name), {}, false });
    }

    ::closedir (dir);
    return found;
}
#endif

} // namespace vorn
