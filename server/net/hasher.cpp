// The hashing thread and the server's argon2id settings.

#include "server/net/hasher.h"

#include "server/net/loop.h"

#include <sodium.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace tw::server {

// quick uses the minimum libsodium limits, otherwise the interactive ones. The result is the
// encoded string with its salt and settings, which crypto_pwhash_str_verify reads back.
std::string hashpassword(const std::string& password, bool quick) {
    char out[crypto_pwhash_STRBYTES];
    const unsigned long long ops = quick ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = quick ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

// thread_ is the last member declared, so the worker starts only after every other member is set
// up.
Hasher::Hasher(int eventfd, bool quick) : efd_(eventfd), quick_(quick), thread_([this] { run(); }) {}

// The worker is stopped and joined first. The passwords of jobs it never took are then wiped here.
Hasher::~Hasher() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    for (Job& j : in_) forget(j.work);
}

bool Hasher::push(Job j) {
    std::lock_guard lock(m_);
    // busy_ counts the job being hashed, so a job in progress takes one of the maxpendinglogins
    // places.
    if (in_.size() + busy_ >= size_t(maxpendinglogins)) return false;
    in_.push_back(std::move(j));
    cv_.notify_one();
    return true;
}

std::deque<Hasher::Job> Hasher::done() {
    std::lock_guard lock(m_);
    return std::exchange(out_, {});
}

void Hasher::forget(PasswordWork& w) {
    sodium_memzero(w.password.data(), w.password.size());
    sodium_memzero(w.newpassword.data(), w.newpassword.size());
    w.password.clear();
    w.newpassword.clear();
}

void Hasher::run() {
    for (;;) {
        Job j;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return stop_ || !in_.empty(); });
            // Stopping comes before any waiting job, and the destructor wipes those jobs.
            if (stop_) return;
            j = std::move(in_.front());
            in_.pop_front();
            busy_ = 1;
        }
        PasswordWork& w = j.work;
        // A signup needs no check; any other job needs its stored hash to verify. A new password
        // is hashed only after that check passes, and a hashing failure turns the job into a
        // refusal.
        w.ok = w.kind == PasswordWork::Kind::Signup ||
               (!w.hash.empty() && crypto_pwhash_str_verify(w.hash.c_str(), w.password.data(), w.password.size()) == 0);
        if (w.ok && !w.newpassword.empty()) {
            try {
                w.newhash = hashpassword(w.newpassword, quick_);
            } catch (const std::exception&) {
                w.ok = false;
            }
        }
        // Passwords are wiped before the job is handed back, so done() never returns one.
        forget(w);
        {
            std::lock_guard lock(m_);
            out_.push_back(std::move(j));
            busy_ = 0;
        }
        uint64_t one = 1;
        // One ring per finished job; the result of write is not looked at.
        [[maybe_unused]] ssize_t w8 = write(efd_, &one, sizeof one);
    }
}

} // namespace tw::server
