// A CD drive's answer for the end-to-end tests, put in front of the C
// library with LD_PRELOAD on a run that reads a loop device: the question
// for the start of the disc's last session gets what ORUM_FAKE_SESSION
// says ("LBA", or "LBA,single" for a drive that marks the disc as one of a
// single session), as a drive holding a disc of several sessions answers
// it.  Every other request, and every request while the variable is unset,
// goes to the C library's own ioctl.
#include <dlfcn.h>
#include <linux/cdrom.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using ioctl_fn = int (*)(int, unsigned long, ...);

ioctl_fn real_ioctl()
{
    static const ioctl_fn real = reinterpret_cast<ioctl_fn>(dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

void answer(const char* said, cdrom_multisession* ms)
{
    char* end = nullptr;
    const long lba = std::strtol(said, &end, 10);
    ms->xa_flag = std::strcmp(end, ",single") == 0 ? 0 : 1;
    if (ms->addr_format == CDROM_LBA) {
        ms->addr.lba = static_cast<int>(lba);
        return;
    }
    const long frames = lba + CD_MSF_OFFSET;
    ms->addr.msf.minute = static_cast<unsigned char>(frames / (CD_SECS * CD_FRAMES));
    ms->addr.msf.second = static_cast<unsigned char>(frames / CD_FRAMES % CD_SECS);
    ms->addr.msf.frame = static_cast<unsigned char>(frames % CD_FRAMES);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    const char* said = std::getenv("ORUM_FAKE_SESSION");
    if (request == CDROMMULTISESSION && said != nullptr) {
        answer(said, static_cast<cdrom_multisession*>(arg));
        return 0;
    }
    const ioctl_fn real = real_ioctl();
    return real ? real(fd, request, arg) : -1;
}
