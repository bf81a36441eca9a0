#include "readers/RegularFileReader.h"

#include <cstring>

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
 #include <share.h>
 #include <sys/stat.h>
 #include <sys/types.h>
#else
 #include <cerrno>
 #include <dirent.h>
 #include <fcntl.h>
 #include <strings.h>
 #include <sys/stat.h>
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
#endif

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

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, FileStamp* stamp)
{
    const Handle handle (openForReading (file));
    if (handle.get() < 0)
        return {};

    Stat st {};
    if (! statOf (handle.get(), st) || ! isRegular (st) || st.st_size <= 0 || (unsigned long long) st.st_size > maxBytes)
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

    if (stamp != nullptr)
        *stamp = { (juce::int64) st.st_size, (juce::int64) st.st_mtime };

    return data;
}

#if JUCE_WINDOWS
std::vector<ListedFileStamp> listFilesWithExtension (const juce::File& folder, const juce::String& extension)
{
    // The system's listing gives each file's size and time with its name.
    std::vector<ListedFileStamp> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*" + extension, juce::File::findFiles))
        found.push_back ({ entry.getFile().getFileName(), { entry.getFileSize(), entry.getModificationTime().toMilliseconds() / 1000 } });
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

        // Followed through links, as a file's content would be; one whose
        // target is gone is still listed, as nothing.
        Stat st {};
        FileStamp stamp { 0, 0 };
        if (::fstatat (::dirfd (dir), entry->d_name, &st, 0) == 0)
        {
            if (S_ISDIR (st.st_mode))
                continue;
            stamp = { (juce::int64) st.st_size, (juce::int64) st.st_mtime };
        }

        found.push_back ({ juce::String::fromUTF8 (entry->d_name, (int) nameBytes), stamp });
    }

    ::closedir (dir);
    return found;
}
#endif

} // namespace vorn
