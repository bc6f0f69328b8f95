#pragma once
// A small tmpfs for tests of a full disk. Mounting needs root (or the right to mount
// in this namespace); without it `mounted` stays false and `why` says why, so the
// test can skip with that message.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace twtest {

struct SmallDisk {
    std::string path, why;
    bool mounted = false;

    SmallDisk(const std::string& where, const std::string& size) : path(where) {
        std::filesystem::create_directories(path);
        if (geteuid() != 0) {
            why = "mounting a small tmpfs needs root";
            return;
        }
        const std::string options = "size=" + size + ",mode=0755";
        if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~SmallDisk() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    /// Writes a filler file until the disk is full; returns the bytes written.
    size_t fill() {
        const std::string f = path + "/filler";
        int fd = open(f.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return 0;
        static const char block[4096] = {};
        size_t total = 0;
        for (size_t chunk = sizeof block; chunk > 0; chunk /= 2)
            for (;;) {
                ssize_t w = write(fd, block, chunk);
                if (w <= 0) break;
                total += size_t(w);
            }
        close(fd);
        return total;
    }
    void unfill() { unlink((path + "/filler").c_str()); }
};

} // namespace twtest
