// What a host does around the running server: the world's files readable by the
// server's account only, backups of the running world, accounts added while it runs.

#include "harness.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace twtest;
namespace fs = std::filesystem;

namespace {

unsigned modeof(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 01000; // not there
    return st.st_mode & 0777;
}

/// Sets the umask for the life of the object (the server started meanwhile inherits it).
struct Umask {
    mode_t old;
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
};

/// The first value of a query on a database file; "" when it cannot be read.
std::string query(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string v;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_text(st, 0))
            v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace

// The world holds every password hash: whatever the umask, the data folder is 0700 and
// the database with its -wal and -shm files 0600; a world left readable by an older
// server is closed when the server next opens it.
TEST(Files, TheWorldIsTheServersAccountsOnlyWhateverTheUmask) {
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TempDir dir;
        const std::string world = dir.path + "/hosting/world";
        {
            Umask u(mask);
            adduser(world, "alice", "apple pie"); // makes the folders and the database
            Server server(world, 50);
            auto alice = newplayer(server, "alice", "apple pie", "Alicia");
            chain(*alice);
            EXPECT_EQ(modeof(world), 0700u);
            EXPECT_EQ(modeof(dir.path + "/hosting"), 0700u);
            for (const char* f : {"/server.db", "/server.db-wal", "/server.db-shm"})
                EXPECT_EQ(modeof(world + f), 0600u) << f;
            EXPECT_EQ(server.stop(SIGTERM), 0);
        }
        // An older server's world, open to everyone.
        for (const char* f : {"/server.db", "/server.db-wal", "/server.db-shm"})
            if (fs::exists(world + f)) ::chmod((world + f).c_str(), 0644);
        ::chmod(world.c_str(), 0755);
        Umask u(mask);
        Server server(world, 50);
        EXPECT_TRUE(server.running());
        for (const char* f : {"/server.db", "/server.db-wal", "/server.db-shm"}) {
            if (fs::exists(world + f)) {
                EXPECT_EQ(modeof(world + f), 0600u) << f;
            }
        }
        EXPECT_EQ(modeof(world), 0755u) << "a folder the host made is the host's to set";
    }
}

// Backups while players are being set up (each set-up writes the player and the plot in
// one commit): every copy is one whole state, a set-up player always has a plot, and
// the copies only grow.
TEST(Backup, CopiesTheRunningWorldWhilePlayersWrite) {
    TempDir dir;
    const int players = 24;
    for (int i = 0; i < players; ++i) adduser(dir.path, "u" + std::to_string(i), "pw");
    Umask u(0);
    Server server(dir.path, 20);
    std::atomic<bool> done{false};
    std::thread writers([&] {
        std::vector<std::unique_ptr<Game>> games;
        for (int i = 0; i < players; ++i) {
            games.push_back(newplayer(server, "u" + std::to_string(i), "pw", "Player" + std::to_string(i)));
            games.back()->send("*TRAVEL*Homestead\r\n");
        }
        done = true;
    });
    int copies = 0, last = -1;
    // The last copy begins after the last player's set-up was answered, so it holds them all.
    for (bool after = false; !after || copies < 3; ++copies) {
        after = done;
        const std::string file = dir.path + "/copy" + std::to_string(copies) + ".db";
        ASSERT_EQ(runtool({"backup", file, "--data", dir.path}, ""), 0);
        EXPECT_EQ(modeof(file), 0600u);
        EXPECT_FALSE(fs::exists(file + "-wal")) << "a copy is one file";
        EXPECT_EQ(query(file, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(query(file, "SELECT count(*) FROM players WHERE nickname != '' AND id NOT IN "
                              "(SELECT player FROM plots)"),
                  "0");
        const int setup = std::stoi(query(file, "SELECT count(*) FROM players WHERE nickname != ''"));
        EXPECT_GE(setup, last);
        last = setup;
    }
    writers.join();
    EXPECT_EQ(last, players);
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.stop(SIGTERM), 0);
    // A copy is a world a server starts from.
    TempDir restored;
    fs::copy_file(dir.path + "/copy" + std::to_string(copies - 1) + ".db", restored.path + "/server.db");
    Server again(restored.path, 50);
    auto g = greet(again, "u3", login(again, "u3", "pw"));
    EXPECT_TRUE(g->expect("PLIST")) << "set up before: no set-up asked";
}

// A copy that cannot be made leaves the file it would replace as it was, and nothing
// half written beside it.
TEST(Backup, WrittenWholeOrNotAtAll) {
    TempDir dir, empty;
    adduser(dir.path, "alice", "apple pie");
    const std::string file = dir.path + "/old.db";
    std::ofstream(file) << "the last good copy";
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int status;
    };
    for (const Case& c : {Case{"no world there", {"backup", file, "--data", empty.path}, 1},
                          Case{"PostgreSQL", {"--database", "postgresql://127.0.0.1:1/none", "backup", file}, 2},
                          Case{"a folder", {"backup", dir.path, "--data", dir.path}, 1},
                          Case{"no folder", {"backup", dir.path + "/no/such/folder/x.db", "--data", dir.path}, 1}}) {
        EXPECT_EQ(runtool(c.args, ""), c.status) << c.why;
        EXPECT_EQ(slurp(file), "the last good copy") << c.why;
    }
    for (auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();
    ASSERT_EQ(runtool({"backup", file, "--data", dir.path}, ""), 0);
    EXPECT_NE(query(file, "SELECT hash FROM players WHERE account = 'alice'"), "");
}

// Accounts are added while the server runs, with the subcommand before or after its
// options (as the example systemd unit shows), and log in at once.
TEST(AddUser, WhileTheServerRunsInEitherOrder) {
    TempDir dir;
    adduser(dir.path, "alice", "apple pie");
    Server server(dir.path, 50);
    auto alice = newplayer(server, "alice", "apple pie", "Alicia");
    struct Case {
        std::string name;
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{"carol", {"adduser", "carol", "--data", dir.path, "--quick-hash"}},
                          Case{"dave", {"--data", dir.path, "adduser", "dave", "--quick-hash"}},
                          Case{"erin", {"--quick-hash", "--data", dir.path, "adduser", "erin"}}}) {
        ASSERT_EQ(runtool(c.args, "pw " + c.name + "\n"), 0) << c.name;
        newplayer(server, c.name, "pw " + c.name, "Nick" + c.name);
    }
    // A second subcommand, or one without its word, is refused.
    EXPECT_EQ(runtool({"adduser", "x", "adduser", "y", "--data", dir.path}, "pw\n"), 2);
    EXPECT_EQ(runtool({"--data", dir.path, "adduser"}, "pw\n"), 2);
    EXPECT_TRUE(server.running());
}

// Root adding an account, making invite codes or reading the audit on a world that
// another account owns (the packaged server's folder, made by its postinst, before the
// server ever ran): the database is made as that account, so the server can open it.
TEST(AddUser, AsRootOnAnotherAccountsFolderMakesTheWorldThatAccounts) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir dir;
    const std::string world = dir.path + "/world";
    fs::create_directories(world);
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(world.c_str(), nobody, nobody), 0);
    ::chmod(world.c_str(), 0700);
    // The test's folders above must be passable for that account.
    for (fs::path p = world; p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.parent_path().c_str(), &st) == 0 && !(st.st_mode & S_IXOTH)) GTEST_SKIP() << "closed " << p;
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{"audit", {"audit", "--data", world}},
                          Case{"adduser", {"adduser", "alice", "--data", world, "--quick-hash"}},
                          Case{"invite", {"--data", world, "invite", "2"}}}) {
        fs::remove(world + "/server.db");
        ASSERT_EQ(runtool(c.args, "apple pie\n"), 0) << c.what;
        struct stat st {};
        ASSERT_EQ(::stat((world + "/server.db").c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_uid, nobody) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    }
}
