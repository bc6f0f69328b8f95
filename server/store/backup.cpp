// The online backup of the SQLite world (backup.h).

#include "server/store/backup.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace tw::server {

namespace {

/// A connection closed with the object.
struct Db {
    // sqlite3_close accepts a null handle, so a failed or skipped open needs no special case.
    // error covers the null handle SQLite leaves when it cannot even allocate one.
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close(db); }
    std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

// Flushes a file to the disk, or with O_DIRECTORY a folder's entries. errno is saved before close,
// because close may change it.
void syncpath(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    const int r = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (r != 0) throw std::runtime_error("cannot write " + path + " to the disk: " + std::strerror(e));
}

// Neither open creates a file. The source must already exist, and the temp is the empty file
// mkstemp made, which SQLite takes as an empty database to fill.
void copy(const std::string& source, const std::string& temp) {
    Db src, dst;
    if (sqlite3_open_v2(source.c_str(), &src.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + source + ": " + src.error());
    sqlite3_busy_timeout(src.db, 5000);
    if (sqlite3_open_v2(temp.c_str(), &dst.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + temp + ": " + dst.error());
    sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!b) throw std::runtime_error("cannot start the copy: " + dst.error());
    // All pages in one step: one read transaction, one state of the world. The server
    // never locks the database for long, so a busy answer is waited out.
    int r = SQLITE_OK;
    // Retries busy or locked answers every 20 ms for up to 30 s. Any other answer, DONE included,
    // ends the loop at once.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
        r = sqlite3_backup_step(b, -1);
        if ((r != SQLITE_BUSY && r != SQLITE_LOCKED) || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sqlite3_backup_finish(b);
    // The backup handle is already finished here, so it is released before any throw.
    if (r != SQLITE_DONE) throw std::runtime_error(std::string("the copy failed: ") + sqlite3_errstr(r));
    // The copy stands alone: no write-ahead log beside it.
    char* err = nullptr;
    if (sqlite3_exec(dst.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : dst.error();
        sqlite3_free(err);
        throw std::runtime_error("cannot finish the copy: " + why);
    }
    sqlite3_stmt* st = nullptr;
    std::string verdict;
    // quick_check's first row is "ok" for a sound file. If the statement cannot run, verdict stays
    // empty and the copy is refused.
    if (sqlite3_prepare_v2(dst.db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (verdict != "ok") throw std::runtime_error("the copy does not check out: " + verdict);
}

} // namespace

// The temp file sits in the target's folder, so the final rename replaces FILE in one step on one
// filesystem. absolute makes parent_path name that folder even for a bare file name.
void backupworld(const std::string& dir, const std::string& file) {
    namespace fs = std::filesystem;
    const std::string source = dir + "/server.db";
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) throw std::runtime_error("no world to copy: " + source + " is not there");
    if (fs::is_directory(file, ec)) throw std::runtime_error(file + " is a folder: name the file to write");
    fs::path target = fs::absolute(file, ec);
    if (ec) throw std::runtime_error("cannot name " + file + ": " + ec.message());
    const std::string folder = target.parent_path().string();
    std::string temp = target.string() + ".partial-XXXXXX";
    // mkstemp makes the file 0600, whatever the umask.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) throw std::runtime_error("cannot write in " + folder + ": " + std::strerror(errno));
    ::close(fd);
    // Removes the temp and any journal or WAL files SQLite left beside it, after any failure
    // inside the try below.
    auto clean = [&temp] {
        for (const char* extra : {"", "-journal", "-wal", "-shm"}) ::unlink((temp + extra).c_str());
    };
    try {
        copy(source, temp);
        syncpath(temp, O_RDONLY);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
    } catch (...) {
        clean();
        throw;
    }
    // The new name is on the disk too.
    syncpath(folder, O_RDONLY | O_DIRECTORY);
}

} // namespace tw::server
