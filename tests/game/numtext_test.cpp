// Number text is the same byte for byte as the standard library's own floating-point
// conversions (what saved games were written with), in any locale.

#include "game/numtext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Reference writer: std::to_chars in general format with 15 significant digits, which never
// consults the locale.
std::string stdtext(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

/// What the standard library reads, as readdouble answers: whole text or nothing.
bool stdread(const std::string& t, double& v) {
    double r = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
    // from_chars reports an error code for malformed or out-of-range text. The end-pointer check
    // rejects trailing characters, and the isfinite check rejects any infinity or NaN that was
    // parsed. On failure v is left as it was.
    if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(r)) return false;
    v = r;
    return true;
}

// Both the bytes written and the result of reading them back must match the standard library.
// memcmp compares bit patterns, so 0.0 and -0.0 count as different.
void samewrittenandread(double v) {
    const std::string ours = tw::gtext15(v);
    ASSERT_EQ(ours, stdtext(v)) << "for " << std::hexfloat << v;
    double a = 0, b = 0;
    ASSERT_EQ(tw::readdouble(ours, a), stdread(ours, b)) << ours;
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << ours;
}

} // namespace

// The fixed values cover signed zeros, exact halves, the 1e15 to 1e16 boundary of 15 digits, and
// the largest, smallest normal and subnormal doubles.
TEST(NumberText, WritesAndReadsAsTheStandardLibraryDoes) {
    const double some[] = {0.0, -0.0, 1, -1, 0.1, 0.5, 2.5, 4.1, 1234.5, 1e15, 1e16, 123456789012345678.0, 1e20,
                           1e-5, 1.5e-7, 9.99999999999999e14, 0.1 + 0.2, 1.0 / 3, -2.0 / 3, 149.99999999999997,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(), 5e-310};
    for (double v : some) samewrittenandread(v);
    // A fixed seed makes every run test the same 400000 values.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 200000; ++i) {
        // The magnitudes range over roughly 1e-30 to 1e30. Rounding each value adds whole numbers,
        // including -0.0 when a small negative value is rounded.
        const double v = unit(rng) * std::pow(10.0, exponent(rng));
        samewrittenandread(v);
        samewrittenandread(std::round(v));
    }
}

// Every text must be accepted or refused exactly as from_chars does with the whole-text rule:
// signs, exponents, hex, spacing, commas, overflow and underflow all included.
TEST(NumberText, ReadsWholeDecimalNumbersOnly) {
    for (const char* t : {"", "-", ".", "-.", "1.", ".5", "-.5", "1e5", "1E+5", "2.5e-3", "1e", "1e+", "+1", " 1", "1 ",
                          "0x10", "0x1p3", "inf", "-inf", "nan", "infinity", "1,5", "1e999", "-1e999", "1e-400", "00012",
                          "-0", "1..2", "1e5.5", "--1", "4.1abc", "1e-310", "1e-323", "1e-324"}) {
        // Both outputs start at the same value, so a refused text must leave both untouched alike.
        double ours = 42, theirs = 42;
        EXPECT_EQ(tw::readdouble(t, ours), stdread(t, theirs)) << '"' << t << '"';
        EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << '"' << t << '"';
    }
}

TEST(NumberText, ThePlayersLocaleChangesNothing) {
    // The game sets the player's own locale at start; those with a decimal comma are tried
    // where the system has them.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    bool any = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "C.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            any = true;
            double v = 0;
            // The output keeps a dot even where the locale's decimal mark is a comma.
            EXPECT_EQ(tw::gtext15(1234.5), "1234.5") << name;
            EXPECT_TRUE(tw::readdouble("4.1", v)) << name;
            EXPECT_EQ(v, 4.1) << name;
            // A decimal comma is refused even in a locale that writes numbers with one.
            EXPECT_FALSE(tw::readdouble("4,1", v)) << name;
        }
    // The saved locale is restored before the assertion, so a failure here does not leave other
    // tests in a changed locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(any);
}
