#pragma once
// The online world: every player with their plots, inventory, tasks, coins and story
// stage, the one clock that runs them all, and the game sessions of connected
// players. Every game rule comes from game/: each player's world is a GameState of
// its own (row 1 is that player, `connected` stays 0, so the single-player rules run
// unchanged), and the shared job table is lent to it while a rule runs.
//
// The world never touches a socket. It hands bytes for a session to an Outbox and
// keeps what changed for collect(), whose batch the loop has committed before it
// writes out what those turns said: what a client is told is on disk first.

#include "game/events.h"
#include "game/random.h"
#include "game/rules.h"
#include "game/state.h"
#include "server/rules/chat.h"
#include "server/store/cluster.h"
#include "server/rules/market.h"
#include "server/rules/moderation.h"
#include "server/rules/lands.h"
#include "server/rules/stages.h"
#include "server/world/directory.h"
#include "wire/fields.h"
#include "wire/toserver.h"
#include "server/store/store.h"
#include "server/store/reader.h"
#include "server/store/writer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tw::server {

using SessionId = uint64_t;

/// Where the world's words go: bytes for one session, the end of a session, log lines.
struct Outbox {
    virtual ~Outbox() = default;
    virtual void send(SessionId id, const std::string& bytes) = 0;
    /// Close the session's connection once what was sent before has gone out.
    virtual void end(SessionId id) = 0;
    virtual void log(const std::string& line) = 0;
    /// Words that wait on nothing this process has yet to store (another process's
    /// chat, already stored there): they may go before what waits for this process's
    /// commit.
    virtual void sendnow(SessionId id, const std::string& bytes) { send(id, bytes); }
};

/// What the greeting's token must prove: true when `token` is valid, fresh, unused
/// and was issued to `account`; the token is used up either way.
using TokenCheck = std::function<bool(const std::string& token, const std::string& account)>;

/// Numbers that shape the online rules (see the README's online section).
inline constexpr int updinterval = 10;        ///< ticks between periodic *UPD*s
inline constexpr int64_t dayticks = 86400;    ///< a server day
inline constexpr int tring = 20;              ///< *T* numbers 1..20
inline constexpr int msgpage = 10;            ///< texts per *MSGS*
inline constexpr int keptmessages = 200;      ///< newest messages kept for an absent player
inline constexpr int questslots = 3;
inline constexpr const char* firstplotname = "Homestead";

struct Player {
    int64_t id = 0;
    std::string account, hash, nickname;
    GameState s;              ///< this player's plots, items and tasks (job table lent)
    int64_t pafday = -1;
    int64_t eatday = -1;
    std::map<std::string, int> eaten; ///< food units eaten on eatday
    int tseq = 0;             ///< the last *T* number sent
    int64_t ticked = 0;       ///< the last tick this player's tasks were counted down in
    std::deque<std::pair<int, std::string>> reports; ///< the last numbered reports, for resends
    std::vector<std::string> quests;
    SessionId session = 0;
    bool dirty = false;
    FloodGate chatgate;       ///< how fast this player may chat (kept across log-ins)
    std::map<std::string, double> collected; ///< all a player ever collected, by code (achievements)
    std::vector<Storefront> stores; ///< the store buildings set up to sell, oldest first
    BuyGate buygate;          ///< how fast this player may buy
    Lands lands;              ///< protection of each plot, carts on the road (server/world_lands.cpp)
    std::map<int64_t, int64_t> escrows; ///< coins held for purchases from other processes: price by order
    Rng rng;
    // Moderation (server/world_moderation.cpp), read from the store at each log-in.
    Role role = Role::Player;
    int64_t muteuntil = 0;    ///< UTC seconds; chat lines go nowhere before then
    std::string mutereason;
    std::vector<std::string> ignored; ///< folded nicknames whose lines this player does not hear
};

struct Session {
    enum class State { Greeting, Setup, Playing };
    SessionId id = 0;
    State state = State::Greeting;
    Player* player = nullptr;
    int curplot = 0;       ///< the plot overseen (set by *TRAVEL* and *SYNC*), 0 for none
    int64_t checker = 0;   ///< the counter last sent in *ADD*, *TILE* or *QUESTS*
    bool ready = false;    ///< the log-in chain has ended: periodic updates go out
    int updphase = 0;
    /// A request of this session waits for a read: what the session sends meanwhile is
    /// held, and handled in order once the answer is in (World::resume).
    bool waiting = false;
    std::deque<wire::Message> held;
};

/// Messages one session may send while a request of it waits for the database.
inline constexpr size_t maxheld = 64;

class World : private Roster {
public:
    /// `shard`: the part of the accounts this process runs (all by default); with more
    /// than one, the store must offer a Cluster (PostgreSQL). `loader`: the players are
    /// read through this connection instead (the writer's, so that its store knows the
    /// rows it will write over).
    World(Store& store, Outbox& out, TokenCheck tokens, uint64_t seed, Shard shard = {}, Store* loader = nullptr);
    ~World();

    // ----- accounts -----
    /// The password hash of an account (letter case of the name ignored) as stored
    /// now, "" when there is none. An account made since start joins the world.
    /// Read at once, on the world's own store (tests and tools).
    std::string hashof(const std::string& account);
    /// The same read off the loop (World::read): `done` runs later with the hash, or
    /// with nothing when the database could not say.
    void lookup(const std::string& account, std::function<void(std::optional<std::string>)> done);
    /// An account as just read from the store: a player of this process joins the
    /// world (made when new, its hash current); the account's hash.
    std::string joinaccount(const PlayerRecord& r);

    // ----- sessions -----
    /// A game connection opened: asks "T2heck?".
    void opensession(SessionId id);
    /// A game connection is gone (any reason).
    void closesession(SessionId id);
    void receive(SessionId id, const wire::Message& m);
    size_t sessions() const { return sessions_.size(); }
    /// True once the session's greeting was accepted.
    bool greeted(SessionId id) const {
        auto it = sessions_.find(id);
        return it != sessions_.end() && it->second.state != Session::State::Greeting;
    }

    // ----- clock and storage -----
    /// A whole tick: starttick() and every player's part.
    void tick();
    /// The world's part of the next tick (after the players' part of the last one).
    void starttick();
    /// The players' part of the current tick, up to this fraction of them (players
    /// keep their order: each is run at the same point of every tick).
    void tickplayers(double upto);
    /// True while the current tick has players left to run.
    bool ticking() const { return tickcursor_ < players_.size(); }
    int64_t worldtick() const { return tick_; }
    /// Writes what changed since the last call in one transaction, and waits for it.
    void persist();
    /// What changed since the last call, for the writer (server/store/writer.h);
    /// nothing when nothing did. Only one batch is out at a time: call committed()
    /// once it is stored before collecting the next.
    std::optional<Batch> collect();
    /// The batch collected last is stored.
    void committed();
    /// Where the world's reads go: the loop hands them to its reader thread. Without
    /// one (tests, tools) a read runs at once on the world's own store.
    void onread(std::function<void(Reader::Job, Reader::Failed)> f) { reads_ = std::move(f); }
    /// A read off the loop: `job` runs against the database elsewhere, and what it
    /// returns runs here later, like any other event.
    void read(Reader::Job job, Reader::Failed failed = {}) {
        if (reads_) reads_(std::move(job), std::move(failed));
        else readnow(store_, job, failed);
    }

    // ----- several processes (server/crossing.cpp) -----
    /// Delivers what the other processes sent (the loop's listener heard them), and
    /// looks at the transfers when a note said so; every turn, notes or not.
    void hear(const std::vector<std::string>& notes);
    /// The same, reading the notes on the world's own store (tests and tools);
    /// `readable` when the cluster's descriptor woke.
    void takenotes(bool readable);
    /// After the connection to the database came back: the notes sent meanwhile were
    /// missed, so who is online on the other processes is read again.
    void rejoin();
    const Shard& shard() const { return shard_; }
    // ----- standings (server/world_standings.cpp) -----
    /// The calendar clock of the weekly standings, in UTC seconds; the system's clock
    /// unless a test or the --clock option sets another.
    void setclock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    int64_t now() const { return clock_(); }
    /// The public standings page, from the same numbers *SCORE* uses.
    std::string standingspage() const;
    /// Counts what a player collected (a job's rewards, a gift's points) for the
    /// achievements, and tells of every level reached.
    void collect(Player& p, const std::vector<std::pair<std::string, double>>& gains);

    // ----- for tests and benchmarks -----
    Player* player(const std::string& account);
    /// A player with a nickname and a first plot, as *SETUP* makes one.
    Player& makeplayer(const std::string& account, const std::string& nickname, int p1, int p2, int f);
    const GameState& jobtable() const { return table_; }
    size_t playercount() const { return players_.size(); }

    // ----- the tag table (server/world/session.cpp) -----
    /// The way from a parsed message to its handler: decoded, or for a message without
    /// fields, the tag alone.
    using Runner = void (*)(World&, Session&, const wire::Message&);
    /// One message a playing session may send: its tag and its handler; `needsplot`
    /// refuses it before the handler runs while no plot is overseen.
    struct Route {
        std::string_view tag;
        Runner run = nullptr;
        bool needsplot = false;
    };
    /// The table's entry for a tag, null for a tag a playing session may not send.
    static const Route* route(std::string_view tag);

private:
    struct Capture;
    class Loan;

    void load(Store& from);
    /// A player's world as the store keeps it: plots, items and tasks.
    void loadstate(GameState& s, const PlayerRecord& r) const;
    void handle(Session& ss, const wire::Message& m);
    void dispatch(Session& ss, const wire::Message& m);
    /// The request being handled waits for a read: the session's next messages are held.
    void pause(Session& ss) { ss.waiting = true; }
    /// The read is answered: the messages held are handled, until one waits again.
    void resume(SessionId id);
    /// A read for a request of session `id` failed: the session hears so and goes on.
    void readfailed(SessionId id, const std::string& tag, const std::string& why);
    /// A read that must see this process's own writes: the kept messages of `player`
    /// and, with `moderation`, the moderation tables. Asked once the batch out holds
    /// none of those; asked again when a batch collected before its answer held some
    /// (server/world/persist.cpp).
    void readstored(int64_t player, bool moderation, Reader::Job job, Reader::Failed failed = {});
    /// False when the batch out holds what such a read must see: `then` runs once it
    /// is stored.
    bool stored(int64_t player, bool moderation, std::function<void()> then);
    void setup(Player& p, const std::string& nickname, int p1, int p2, int f);
    PlayerRecord record(const Player& p) const;
    void welcome(Session& ss);
    void greet(Session& ss, const wire::Message& m);
    /// The greeting once moderation let the player in: the session takes the player.
    void admit(Session& ss, Player* p);
    void setupmsg(Session& ss, const wire::Setup& r);
    /// The nickname claim of a set-up came back (`taken`, or `failed` for a claim the
    /// database could not make): the set-up goes on.
    void claimed(int64_t player, const std::string& nick, int p1, int p2, int f, bool taken, bool failed);
    /// A greeting for an account this process does not run, once the store said whose it is.
    void greetlooked(SessionId id, const std::optional<PlayerRecord>& r);

    // ----- the tag table (server/world/session.cpp) -----
    static const Route routes[];
    template <void (World::*handler)(Session&)>
    static void bare(World& w, Session& ss, const wire::Message&) {
        (w.*handler)(ss);
    }
    template <class Decoded, auto handler>
    static void decoded(World& w, Session& ss, const wire::Message& m) {
        (w.*handler)(ss, Decoded::decode(m));
    }
    void play(Session& ss, const wire::Message& m);
    // The handlers, each group in a file of its own: plots.cpp, jobs.cpp, mall.cpp,
    // world_lands.cpp, world_standings.cpp, chat.cpp, reports.cpp, session.cpp.
    void plistmsg(Session& ss);
    void travelmsg(Session& ss, const wire::Travel& r);
    void syncmsg(Session& ss, const wire::Sync& r);
    void oversee(Session& ss, const std::string& plot, bool resync);
    void itemsmsg(Session& ss);
    void items2msg(Session& ss);
    void tasksmsg(Session& ss);
    void tasks2msg(Session& ss);
    void questsmsg(Session& ss);
    void takejobmsg(Session& ss, const std::optional<wire::TakeJob>& r);
    void eatmsg(Session& ss, const std::optional<wire::Eat>& r);
    void pafmsg(Session& ss, const wire::Perks& r);
    void msgsmsg(Session& ss);
    /// A *MSGS* page once its stored rows (after those handed out) are read.
    void msgspage(SessionId id, int64_t player, std::vector<std::pair<int64_t, std::string>> rows);
    void reportmsg(Session& ss, const wire::Report& r);
    void endmsg(Session& ss);
    /// *T*: a numbered report sent again.
    void resendmsg(Session& ss, const wire::Resend& r);
    /// *SAY* and *WHOO*: the chat, server/world/chat.cpp.
    void saymsg(Session& ss, const wire::Say& r);
    void whoomsg(Session& ss);
    /// True when the flood gate lets a chat line of this session through.
    bool chatgate(Session& ss);
    void channelline(Session& ss, const ChatRequest& r, const wire::Whole& channel);
    void whisper(Session& ss, const ChatRequest& r);
    void groupline(Session& ss, const ChatRequest& r);
    std::string whoisonline() const;
    /// Chat for players of other processes: a channel line, and a whisper to `to`,
    /// whom onlineelsewhere() found (its id; 0 when that nickname is online nowhere else).
    void crosschannel(const Player& from, int channel, const std::string& text);
    int64_t onlineelsewhere(const std::string& nickname);
    void crosswhisper(const Player& from, int64_t to, const std::string& text);
    /// A purchase from a store of another process's player (step 1 here, the rest
    /// through the transfers table), once a read found one; `none` refuses it otherwise.
    void crossbuy(Session& ss, const std::string& item, int64_t price, const std::string& none);
    void crossbought(SessionId sid, int plot, int64_t price, const std::optional<RemoteOffer>& offer,
                     const std::string& none);
    /// The transfers waiting for this process: steps 2 (its sellers) and 3 (its buyers),
    /// read off the loop and acted on in the answer (taketransfers).
    void transfers();
    void taketransfers(std::vector<Transfer> rows);
    void handstep(Transfer t);
    void settlestep(const Transfer& t);
    /// The text that sends a player of another process to its game port ("host port"
    /// as the processes' table has it; "" when that process is not running).
    static std::string elsewhere(const std::string& where);
    /// Refuses session `id`, which knocked at the wrong process, with the address of
    /// the process that keeps `account` (read off the loop), and ends it.
    void redirect(SessionId id, int64_t account);
    /// The session, when it is still there and playing (an answer of a read looks it up again).
    Session* stillplaying(SessionId id);
    /// Marks a player online or not for the other processes.
    void presence(const Player& p, bool on);
    // One world across processes (crossing.cpp, clock.cpp, world_standings.cpp).
    /// Catches up with a later tick another process told of: the world keeps one clock.
    void followclock();
    /// What this turn tells the other processes besides chat: the clock, scores, the week.
    void worldnotes(Batch& b);
    /// The week's turn with several processes: one of them keeps the ranking, then each
    /// clears the scores of its own players.
    void clusterweek();
    void resetweek(int64_t week, const std::string& ranking);
    /// A player of the store at start, for the directory and (another process's) the society.
    void list(const PlayerRecord& r);
    /// Who is online on the other processes, at start; tells them this one started.
    void joinworld();
    /// The society's changes that the other processes keep too (friends, clans, teams,
    /// invitations), and its notices for their players.
    void sharesociety(const std::set<int64_t>& changed);
    void tellelsewhere(int64_t to, const std::string& text);
    /// A note of another process about players: true when it was one.
    bool playernote(const std::vector<std::string_view>& f);
    bool societynote(const std::vector<std::string_view>& f);
    // The stores and the marketplace, server/world/mall.cpp.
    void salesmsg(Session& ss);
    void storemsg(Session& ss, const std::optional<wire::Store>& r);
    void mallmsg(Session& ss, const wire::Mall& r);
    void buymsg(Session& ss, const std::optional<wire::Buy>& r);
    /// True when the seller still holds some of the store's item (read only with stock left).
    bool stillselling(Player& seller, const Storefront& st);
    /// Tells a seller of a sale from store `st`: the plot's changes, the store, and `notice`.
    struct Snapshot;
    void sold1(Player& seller, const Storefront& st, const Snapshot& before, const std::string& notice);
    // The marketplace and the land list as indexes, server/world_index.cpp.
    /// Makes a player's marketplace entries again from its stores.
    void relist(const Player& p);
    /// Runs `then` once the other processes' offers are known (read again at most once a
    /// tick, off the loop; at once with one process).
    void remoteindex(std::function<void()> then);
    /// One *MALL* page for `buyer`: walks the index up to the page only.
    MallPage mallpagefor(int64_t buyer, long long offset);
    /// Puts plots `from`.. of a player with a nickname in the land list.
    void addlands(Player& p, int from);
    /// True when a land or a plot already has that name (letter case ignored).
    bool landnametaken(std::string_view name) const;
    /// One *LAND* page as `asker` sees it.
    std::string landlistpage(const Player& asker, long long offset) const;
    /// *LAND*, *PROT*, *ATTACK*, *CART*, *SETTLE*: server/world/world_lands.cpp.
    void landmsg(Session& ss, const wire::Land& r);
    void protmsg(Session& ss);
    void attackmsg(Session& ss, const std::optional<wire::Attack>& r);
    void cartmsg(Session& ss, const std::optional<wire::Cart>& r);
    void settlemsg(Session& ss, const std::optional<wire::Settle>& r);
    /// Settles from plot `t`; `claimed` once the database gave the name to the player.
    void settleland(Session& ss, const wire::Settle& m, int t, bool claimed);
    /// Carts that arrive and shields that run out, each tick.
    void landstick();
    struct LandRef {
        Player* owner = nullptr;
        int plot = 0;
        int64_t remote = 0; ///< the owner's id when another process runs the owner
    };
    /// The land of that name (letter case ignored, a leading "!" of the asker's own list
    /// allowed); owner null and remote 0 when there is none.
    LandRef findland(std::string_view name) const;
    /// The name a land is listed under, whatever process runs its owner.
    std::string landtitle(const LandRef& l) const;
    bool landprotected(const LandRef& l) const;
    /// Lands on the list, whatever process runs their owners.
    int landtotal() const;

    // ----- lands across processes (server/world/crossing_lands.cpp) -----
    /// The other processes' lands as stored, read once their notes are heard; their
    /// notes keep them current from then on.
    void readremotelands();
    /// Tells the other processes a player's lands (names, protection) as they are now.
    void landnote(const Player& p);
    /// A note of another process: one player's lands.
    void landsnote(const std::vector<std::string_view>& fields);
    void setremotelands(RemoteLands l);
    /// An attack (action) or a cart (action 0) from `p` to the land of a player of
    /// another process: step 1 of three, through the transfers table.
    void sendaway(Player& p, int action, const Cart& c, const std::string& land);
    /// Steps 2 (the land's process) and 3 (the sender's) of an attack or a cart.
    void landstep(Transfer t);
    void attackhere(Transfer& t);
    void carthere(Transfer& t);
    void comeback(const Transfer& t);
    /// A number for one purchase, attack or cart across processes, new for the player.
    int64_t neworder(const Player& p);
    std::string landnameof(const Player& p, int plot) const;
    /// Runs `f` with the job table lent to `s`.
    void withjobs(GameState& s, const std::function<void()>& f);
    Player* playerbyid(int64_t id) const;
    Player* player_bynick(const std::string& nickname) const;
    // Roster: what the society knows of players.
    std::string nameof(int64_t id) const override;
    int64_t named(const std::string& name) const override;
    bool online(int64_t id) const override;
    void refuse(Session& ss, const std::string& text);

    // A plot's messages (server/world/plots.cpp); `resync`: the quiet "2" form.
    std::vector<std::string> plotnames(const Player& p) const;
    std::string plotmsg(const Player& p, int plot, bool resync) const;
    std::string itemsof(const Player& p, int plot, bool resync) const;
    std::string tasksof(const Player& p, int plot, bool resync) const;
    std::string questsof(const Session& ss) const;
    std::string updmsg(const Session& ss) const;
    double inventorytotal(const Player& p, int plot) const;

    /// Sends the items and tiles of `plot` that differ from the snapshot to the
    /// player's session when it oversees that plot.
    struct Snapshot {
        int plot = 0;
        std::map<std::string, double> items;
        Grid tile{}, dirt{};
    };
    Snapshot snapshot(const Player& p, int plot) const;
    void senddiff(Player& p, const Snapshot& before);
    void report(Player& p, const std::string& text);
    void checkstage(Player& p);
    /// A finished job that helps or speeds up the others is shown (server/world/clock.cpp).
    void performed(Player& p, const Finished& done);
    // The standings, server/world_standings.cpp.
    void scoremsg(Session& ss);
    void donatemsg(Session& ss, const wire::Donate& r);
    void achlistmsg(Session& ss);
    /// Turns the week when the clock has passed into a new one: scores start again.
    void checkweek();
    void loadstandings();
    /// Every player's nickname and score: this process's own as they are now, and with
    /// several processes the others' as stored.
    std::vector<std::pair<std::string, double>> everyscore() const;
    /// The scores alone, for a place.
    std::vector<double> allscores() const;
    void persiststandings(Batch& b);
    void assignquests(Player& p);
    bool isquest(const Player& p, int job) const;

    // ----- moderation (server/world_moderation.cpp) -----
    /// A moderation command, /report or /ignore typed in the chat: true when the line
    /// was one (answered here, at once or once the player it names is read), false for
    /// every other line.
    bool modcommand(Session& ss, const std::string& line);
    struct ModTarget;
    /// A command's read answered: the player it names as stored (none: nullopt).
    void modanswer(SessionId id, const ModCommand& c, const std::optional<ModTarget>& target);
    /// At the greeting, once the account is known: reads the player's role, mute and
    /// ignores, then admits the player, unless a ban refuses the log-in (told, and the
    /// session ends). The session stays in its greeting until the answer.
    void modgreet(Session& ss, Player& p);
    /// What the store keeps of one player's moderation (read off the loop).
    struct ModState {
        std::string role;
        std::vector<SanctionRecord> sanctions;
        std::string ignores;
    };
    static ModState modstate(Store& s, int64_t player, bool ignores);
    void modgreeted(SessionId id, int64_t player, const ModState& st);
    /// The role and the mute as stored become the player's.
    void modapply(Player& p, const ModState& st);
    /// True when a mute keeps `p`'s chat line from going out (and `p` was told).
    bool muted(Session& ss, Player& p);
    /// True when `listener` does not hear the lines of the player of that nickname.
    bool ignoring(const Player& listener, const std::string& speaker) const;
    /// Reads what other processes and shell commands wrote since the last look.
    void modtick();
    /// One of those; `st`: the player it names as stored after it (for "end" and "tell").
    void modevent(const ModEvent& e, const ModState* st);
    struct ModCase;
    /// A command about one player, once the moderator may give it.
    void modact(Session& ss, const ModCase& k);
    void modmute(Session& ss, const ModCase& k);
    void modreport(Session& ss, const ModCase& k);
    void modignore(Session& ss, const ModCase& k);
    /// True when a sanction of that kind holds at `t`.
    static bool insanction(const std::vector<SanctionRecord>& sanctions, const char* kind, int64_t t);
    /// Ends the session of a player of this process with a reason; false when offline.
    bool modend(int64_t player, const std::string& reason);
    void modannounce(const std::string& text);
    /// Hands the reports waiting in the store to the moderators online here.
    void modreports();
    void modpublish(const std::string& kind, int64_t player, const std::string& text);
    void modaudit(const Player& who, const std::string& whom, const std::string& what, const std::string& why);

    void send(Session& ss, const std::string& bytes) { out_.send(ss.id, bytes); }
    /// Another process's words, stored there: once the session's log-in chain is over
    /// (its welcome long gone) they wait for no commit of this process.
    void sendheard(Session& ss, const std::string& bytes) {
        if (ss.ready) out_.sendnow(ss.id, bytes);
        else out_.send(ss.id, bytes);
    }
    Session* sessionof(const Player& p);
    int64_t today() const { return tick_ / dayticks; }

    Store& store_;
    Outbox& out_;
    TokenCheck tokens_;
    Rng seedrng_;
    GameState table_; ///< the job table with the quest pool after it
    int basejobs_ = 0;
    std::vector<std::unique_ptr<Player>> players_;
    std::unordered_map<std::string, Player*> byaccount_;  ///< lower-case account name
    std::unordered_map<std::string, Player*> bynickname_; ///< lower-case nickname
    std::unordered_map<int64_t, Player*> byid_;
    std::unordered_map<SessionId, Session> sessions_;
    Society society_{*this};
    std::vector<std::pair<int64_t, std::string>> newmessages_;
    std::map<int64_t, int64_t> msgsread_; ///< kept messages handed out this turn, up to this id, by player
    int64_t tick_ = 0;
    size_t tickcursor_ = SIZE_MAX; ///< the next player of the current tick to run
    int64_t savedtick_ = -1;
    Shard shard_;
    Cluster* cluster_ = nullptr;             ///< set when several processes share the store
    std::vector<std::string> notes_;         ///< for the other processes, sent with the next commit
    std::map<int64_t, bool> presence_;       ///< players gone online (true) or off since the last commit
    std::function<int64_t()> clock_;
    int64_t week_ = 0;          ///< the week the scores belong to
    std::string lastweek_;      ///< last week's final standings, as kept
    bool weekdirty_ = false;    ///< week_ and lastweek_ are still to be written
    std::vector<std::pair<Transfer, int>> asks_, answers_; ///< with the process that acts next
    std::vector<int64_t> closes_;            ///< transfers settled
    std::set<int64_t> taken_;                ///< transfers acted on, while a read still finds their rows
    bool transferswaiting_ = true;           ///< look at the transfers table at the next chance
    bool transfersreading_ = false;          ///< a read of the transfers table is out
    std::vector<Storefront> remotestores_;   ///< the other processes' stores, for the marketplace
    int64_t ordertick_ = -1, orderseq_ = 0;  ///< numbering the escrows of purchases across processes
    int64_t storeserial_ = 1;     ///< the next store set up is this old
    uint64_t marketversion_ = 0;  ///< changes whenever a store does
    // The indexes of server/world_index.cpp.
    std::map<std::pair<std::string, int64_t>, std::map<int64_t, int>> offers_; ///< (item, price): sellers, stores
    std::unordered_map<int64_t, std::vector<std::pair<std::string, int64_t>>> listed_; ///< each seller's entries
    std::map<std::pair<std::string, int64_t>, std::set<int64_t>> remote_; ///< the other processes' offers
    int64_t remotetick_ = -1;
    bool remotereading_ = false; ///< a read of the other processes' offers is out
    std::vector<std::function<void()>> offerswaiting_; ///< the pages waiting for it
    std::vector<LandRef> lands_;                           ///< every land, in the order founded
    std::unordered_map<std::string, LandRef> landnames_;   ///< by folded land name
    std::unordered_map<std::string, int> plotnames_;       ///< folded plot names in use
    // Lands across processes (server/world/crossing_lands.cpp).
    std::map<int64_t, RemoteLands> remotelands_;               ///< the other processes' players' lands
    std::unordered_map<std::string, LandRef> remotelandnames_; ///< by folded land name
    std::unordered_map<std::string, int> remoteplotnames_;     ///< folded plot names in use there
    int remotelandcount_ = 0;
    std::map<int64_t, int> landcount_; ///< with several processes: every player's lands, by id (the list's order)
    bool remotelandsread_ = false;     ///< asked for (once)
    bool landsreading_ = false;        ///< that read is out
    std::set<int64_t> landsheard_;     ///< players whose lands a note told of while it was out
    bool landnotes_ = false;           ///< set once loaded: changes of lands are told to the others
    std::vector<std::function<void(Store&)>> modwrites_; ///< moderation's writes, stored with the turn
    int64_t lastmodevent_ = 0;   ///< the newest moderation event read
    bool modreading_ = false;    ///< the events after it are being read
    // One world (crossing.cpp).
    int64_t worldahead_ = 0;     ///< the latest tick another process told of
    int64_t clocktold_ = -1;     ///< the tick this process last told the others of
    int64_t lastturn_ = 0;       ///< the week of the newest turn known
    int64_t proposedweek_ = 0;   ///< the week this process offered to turn to
    std::string proposal_;       ///< its ranking, kept with the next commit ("" when none waits)
    bool weeklook_ = true;       ///< read the newest turn at the next check
    bool weekreading_ = false;   ///< that read is out: the week waits for it
    int64_t scoretick_ = -1;     ///< the tick whose scores were last told
    Directory directory_;        ///< every player of every process (kept with several only)
    std::unordered_map<std::string, int64_t> otheraccounts_; ///< folded account names of the other processes' players, as looked up
    std::set<int64_t> claiming_; ///< players whose nickname claim is out
    /// What the batch out (collected, not yet committed) holds that the world's reads care about.
    struct Inflight {
        bool open = false;
        std::vector<std::pair<int64_t, int64_t>> reads; ///< kept messages it drops
        std::set<int64_t> messaged;                     ///< players it keeps messages for
        bool moderation = false;
    } inflight_;
    /// The reads out that must see this process's own writes (readstored): spoilt when
    /// a batch collected before their answer held what they read.
    struct Fresh {
        int64_t player = 0;
        bool moderation = false;
        bool spoilt = false;
    };
    std::map<uint64_t, Fresh> fresh_;
    uint64_t freshseq_ = 0;
    std::vector<std::function<void()>> afterstored_; ///< run once the batch out is stored
    std::function<void(Reader::Job, Reader::Failed)> reads_;
};

} // namespace tw::server
