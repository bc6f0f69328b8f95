#pragma once
// The client's messages to the server, one struct each: the client fills one in and
// sends encode() (the message without its LF: the client's send adds it), the server
// reads one with decode() from the parsed line.
//
// A decoder reads what the server's handlers read, with their tolerance: a missing
// text field is "", a whole-number field that is missing or no whole number is no
// number (`Whole`), and ranges are the handler's to check. Where a handler refuses a
// message with too few fields as not understood, decode() gives nothing for it.
//
// Messages without fields are asked with ask(tag::...).

#include "wire/fields.h"
#include "wire/tags.h"

#include <optional>
#include <string>
#include <string_view>

namespace tw::wire {

/// "*TAG*": a request without fields (tag::plist, tag::items, tag::prot, tag::end...).
std::string ask(std::string_view tag);

/// "*T2IN*" version, account, 0, 0, 0, token: the answer to the server's question.
struct Login {
    std::string version, account, token;
    std::string encode() const;
    /// Nothing with fewer than six fields.
    static std::optional<Login> decode(const Message& m);
};

/// "*SETUP*" nickname, perk, perk, fault: the new player's choices.
struct Setup {
    std::string nickname;
    Whole perk1, perk2, fault;
    std::string encode() const;
    static Setup decode(const Message& m);
};

/// "*TRAVEL*" plot: oversee this plot of one's own.
struct Travel {
    std::string plot;
    std::string encode() const;
    static Travel decode(const Message& m);
};

/// "*SYNC*" plot: the plot again, after the client found it out of step.
struct Sync {
    std::string plot;
    std::string encode() const;
    static Sync decode(const Message& m);
};

/// "*REPORT*" details: a fault the client found, for the server's log.
struct Report {
    std::string details;
    std::string encode() const;
    static Report decode(const Message& m);
};

/// "*T*" number: resend the report of that number.
struct Resend {
    Whole number;
    std::string encode() const;
    static Resend decode(const Message& m);
};

/// "*TT*" job, x, y, layer: put a free worker on a job.
struct TakeJob {
    std::string job;
    Whole x, y, layer;
    std::string encode() const;
    /// Nothing with fewer than four fields.
    static std::optional<TakeJob> decode(const Message& m);
};

/// "*EAT*" item, amount: feed the workers.
struct Eat {
    std::string item;
    Whole amount;
    std::string encode() const;
    /// Nothing with fewer than two fields.
    static std::optional<Eat> decode(const Message& m);
};

/// "*PAF*" perk, perk, fault: change the perks and fault. The fault ends with LF, not
/// CR (the client's send adds the line's own LF after it): those are the bytes the game
/// has always sent, and the server reads the unended last field too.
struct Perks {
    Whole perk1, perk2, fault;
    std::string encode() const;
    static Perks decode(const Message& m);
};

/// "*STORE*" item, x, y, price, stock: open or change a store.
struct Store {
    std::string item;
    Whole x, y, price, stock;
    std::string encode() const;
    /// Nothing with fewer than five fields.
    static std::optional<Store> decode(const Message& m);
};

/// "*MALL*" offset: a page of the marketplace. A missing offset is 0.
struct Mall {
    Whole offset;
    std::string encode() const;
    static Mall decode(const Message& m);
};

/// "*LAND*" offset: a page of the list of lands. A missing offset is 0.
struct Land {
    Whole offset;
    std::string encode() const;
    static Land decode(const Message& m);
};

/// "*BUY*" item, price: buy one from the cheapest store asking that price.
struct Buy {
    std::string item;
    Whole price;
    std::string encode() const;
    /// Nothing with fewer than two fields.
    static std::optional<Buy> decode(const Message& m);
};

/// "*ATTACK*" land, action, x, y, layer: the attack `action` on another's land.
struct Attack {
    std::string land;
    Whole action, x, y, layer;
    std::string encode() const;
    /// Nothing with fewer than five fields.
    static std::optional<Attack> decode(const Message& m);
};

/// "*CART*" land, item, amount, x, y, layer: send goods by cart from the storehouse there.
struct Cart {
    std::string land, item;
    Whole amount, x, y, layer;
    std::string encode() const;
    /// Nothing with fewer than six fields.
    static std::optional<Cart> decode(const Message& m);
};

/// "*SETTLE*" name, x, y, layer: settle a new plot of that name.
struct Settle {
    std::string name;
    Whole x, y, layer;
    std::string encode() const;
    /// Nothing with fewer than four fields.
    static std::optional<Settle> decode(const Message& m);
};

/// "*DON*" coins: a gift to the king.
struct Donate {
    Whole coins;
    std::string encode() const;
    static Donate decode(const Message& m);
};

/// "*SAY*" channel, line: a typed chat line (commands included) on a channel.
struct Say {
    Whole channel;
    std::string line;
    std::string encode() const;
    static Say decode(const Message& m);
};

} // namespace tw::wire
