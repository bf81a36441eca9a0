#include "presets/RegularFileReader.h"

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
 #include <share.h>
 #include <sys/stat.h>
 #include <sys/types.h>
#else
 #include <cerrno>
 #include <fcntl.h>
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

} // namespace vorn
