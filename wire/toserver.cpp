/*
 * Encodes and decodes the client's messages for the structs declared in toserver.h. Encoding goes
 * through encoded(), which writes each text as it is and each Whole as digits or as an empty
 * field. Decoding reads fields by position through text(), whole() and offset(), which tolerate
 * short messages. The decoders that return an optional refuse only a message with too few fields.
 * They never check ranges; numbers that fail to parse are left inside their Whole for the handlers
 * to judge.
 */
#include "wire/toserver.h"

namespace tw::wire {

namespace {

/// Field i, "" when the message is shorter.
std::string text(const Message& m, size_t i) { return i < m.fields.size() ? m.fields[i] : std::string(); }
/// Field i as a whole number; none when the message is shorter.
Whole whole(const Message& m, size_t i) { return i < m.fields.size() ? Whole::of(m.fields[i]) : Whole(); }
/// A missing offset asks for the first page.
Whole offset(const Message& m) { return m.fields.empty() ? Whole(0) : Whole::of(m.fields[0]); }

// A Whole with no value is still written as an empty field, so the fields after it keep their
// positions.
Out& put(Out& o, const Whole& w) {
    if (auto v = w.value()) return o.whole(*v);
    return o.add("");
}

/// The fields after the tag: text as it is (CR and LF become blanks), numbers in digits.
template <typename... F>
std::string encoded(std::string_view tag, const F&... fields) {
    // Each argument is either a Whole, which goes through put(), or something convertible to
    // string_view, string literals such as "0" included; the fold adds them left to right.
    Out o(tag);
    auto one = [&](const auto& f) {
        if constexpr (std::is_same_v<std::decay_t<decltype(f)>, Whole>) put(o, f);
        else o.add(std::string_view(f));
    };
    (one(fields), ...);
    // line() gives the message without its LF, because the client's send adds it.
    return o.line();
}

} // namespace

std::string ask(std::string_view tag) { return Out(tag).line(); }

// The three "0" fields fill positions 2 to 4; decode skips them, so [v, acct, 0, 0, 0, tok] gives
// Login{v, acct, tok}.
std::string Login::encode() const { return encoded(tag::login, version, account, "0", "0", "0", token); }
std::optional<Login> Login::decode(const Message& m) {
    // Field 5 is indexed directly, so fewer than six fields has to give nothing.
    if (m.fields.size() < 6) return std::nullopt;
    return Login{m.fields[0], m.fields[1], m.fields[5]};
}

std::string Setup::encode() const { return encoded(tag::setup, nickname, perk1, perk2, fault); }
// Missing fields give "" for the nickname and a Whole with no number for the rest.
Setup Setup::decode(const Message& m) { return {text(m, 0), whole(m, 1), whole(m, 2), whole(m, 3)}; }

std::string Travel::encode() const { return encoded(tag::travel, plot); }
Travel Travel::decode(const Message& m) { return {text(m, 0)}; }

std::string Sync::encode() const { return encoded(tag::sync, plot); }
Sync Sync::decode(const Message& m) { return {text(m, 0)}; }

std::string Report::encode() const { return encoded(tag::report, details); }
Report Report::decode(const Message& m) { return {text(m, 0)}; }

// Sent under the same tag "T" that the server uses to number its reports.
std::string Resend::encode() const { return encoded(tag::seq, number); }
Resend Resend::decode(const Message& m) { return {whole(m, 0)}; }

std::string TakeJob::encode() const { return encoded(tag::takejob, job, x, y, layer); }
std::optional<TakeJob> TakeJob::decode(const Message& m) {
    if (m.fields.size() < 4) return std::nullopt;
    return TakeJob{m.fields[0], whole(m, 1), whole(m, 2), whole(m, 3)};
}

std::string Eat::encode() const { return encoded(tag::eat, item, amount); }
std::optional<Eat> Eat::decode(const Message& m) {
    if (m.fields.size() < 2) return std::nullopt;
    return Eat{m.fields[0], whole(m, 1)};
}

std::string Perks::encode() const {
    // The last field ends with LF where every other message has CR.
    std::string s = encoded(tag::paf, perk1, perk2, fault);
    // encoded() ends the last field with CR; this turns it into LF, and the client's send then
    // adds the line's own LF. Perks 2, 5 and fault 1 go out as "*PAF*2\r5\r1\n" plus that LF. The
    // string is never empty here, since it holds at least the tag.
    s.back() = '\n';
    return s;
}
Perks Perks::decode(const Message& m) { return {whole(m, 0), whole(m, 1), whole(m, 2)}; }

std::string Store::encode() const { return encoded(tag::store, item, x, y, price, stock); }
std::optional<Store> Store::decode(const Message& m) {
    if (m.fields.size() < 5) return std::nullopt;
    return Store{m.fields[0], whole(m, 1), whole(m, 2), whole(m, 3), whole(m, 4)};
}

std::string Mall::encode() const { return encoded(tag::mall, offset); }
// Qualified as wire::offset because, inside a member of Mall, a bare offset would name the member
// field rather than the helper.
Mall Mall::decode(const Message& m) { return {wire::offset(m)}; }

std::string Land::encode() const { return encoded(tag::land, offset); }
Land Land::decode(const Message& m) { return {wire::offset(m)}; }

std::string Buy::encode() const { return encoded(tag::buy, item, price); }
std::optional<Buy> Buy::decode(const Message& m) {
    if (m.fields.size() < 2) return std::nullopt;
    return Buy{m.fields[0], whole(m, 1)};
}

std::string Attack::encode() const { return encoded(tag::attack, land, action, x, y, layer); }
std::optional<Attack> Attack::decode(const Message& m) {
    if (m.fields.size() < 5) return std::nullopt;
    return Attack{m.fields[0], whole(m, 1), whole(m, 2), whole(m, 3), whole(m, 4)};
}

std::string Cart::encode() const { return encoded(tag::cart, land, item, amount, x, y, layer); }
std::optional<Cart> Cart::decode(const Message& m) {
    if (m.fields.size() < 6) return std::nullopt;
    // The two text fields are indexed directly after the size check; the four numbers go through
    // whole().
    return Cart{m.fields[0], m.fields[1], whole(m, 2), whole(m, 3), whole(m, 4), whole(m, 5)};
}

std::string Settle::encode() const { return encoded(tag::settle, name, x, y, layer); }
std::optional<Settle> Settle::decode(const Message& m) {
    if (m.fields.size() < 4) return std::nullopt;
    return Settle{m.fields[0], whole(m, 1), whole(m, 2), whole(m, 3)};
}

std::string Donate::encode() const { return encoded(tag::donate, coins); }
Donate Donate::decode(const Message& m) { return {whole(m, 0)}; }

std::string Say::encode() const { return encoded(tag::say, channel, line); }
// The channel comes first and the line second; a missing line decodes as "".
Say Say::decode(const Message& m) { return {whole(m, 0), text(m, 1)}; }

} // namespace tw::wire
