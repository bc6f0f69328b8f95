// One rule for account names and one folding, shared by adduser, the service and both stores.

#include "server/rules/accountname.h"

#include <gtest/gtest.h>

using namespace tw::server;

TEST(AccountName, OnlyPrintableAsciiWithoutBlanksOneTo64Bytes) {
    using namespace std::string_literals;
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"alice", true},
        {"A-b_c.9!~", true},
        {std::string(64, 'x'), true},
        {"", false},
        {std::string(65, 'x'), false},
        {"alice\0"s, false},          // a NUL would cut the name short in one place and not another
        {"al ice", false},
        {"alice\t", false},
        {"\x7f", false},
        {"caf\xc3\xa9", false},       // no bytes above 127, even valid UTF-8
        {"\xe2\x84\xaa" "ate", false}, // the Kelvin sign, which a database may fold to "k"
        {"\xff", false},
    };
    for (const Case& c : cases) EXPECT_EQ(accountnameok(c.name), c.ok) << c.name;
}

TEST(AccountName, FoldingLowerCasesAsciiLettersOnly) {
    EXPECT_EQ(foldname("AliCE-Z@[`{"), "alice-z@[`{");
    EXPECT_EQ(foldname("\xe2\x84\xaa"), "\xe2\x84\xaa"); // not turned into "k"
    EXPECT_EQ(foldname("\xc3\x89"), "\xc3\x89");
}
