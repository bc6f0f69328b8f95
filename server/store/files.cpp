// The server's own files (files.h).

#include "server/store/files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tw::server {

void makeprivatefolder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return;
    fs::path built;
    for (const fs::path& part : fs::path(dir)) {
        built /= part;
        if (fs::is_directory(built, ec)) continue;
        // mkdir's mode is narrowed by the umask, never widened: 0700 stays 0700 or less.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make the folder " + built.string() + ": " + std::strerror(errno));
        ::chmod(built.c_str(), 0700);
    }
}

void makeprivatefile(const std::string& path) {
    // A file that is there is not opened: closing a descriptor of it would drop the
    // locks that this process's database connections hold on it (POSIX record locks
    // belong to the process), and another process could then take the file as unused.
    struct stat was {};
    if (::lstat(path.c_str(), &was) == 0 && S_ISREG(was.st_mode)) {
        if ((was.st_mode & 077) != 0 && ::chmod(path.c_str(), was.st_mode & 0700) != 0)
            throw std::runtime_error("cannot make " + path + " private: " + std::strerror(errno));
        return;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 && fchmod(fd, st.st_mode & 0700) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("cannot make " + path + " private: " + why);
    }
    ::close(fd);
}

void keepprivate(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
}

void becomefolderowner(const std::string& dir) {
    struct stat st {};
    if (::geteuid() != 0 || ::stat(dir.c_str(), &st) != 0 || st.st_uid == 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(st.st_gid) != 0 || ::setuid(st.st_uid) != 0)
        throw std::runtime_error("cannot become the owner of " + dir + ": " + std::strerror(errno));
}

} // namespace tw::server
