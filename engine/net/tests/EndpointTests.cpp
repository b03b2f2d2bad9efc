// Endpoint parsing, text and classification.
#include "engine/net/Endpoint.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// Checks Endpoint from text to value and back. A table of ParseCase rows goes through
// Endpoint::Parse with one fixed port, and each accepted row must return its address text, port
// and family. The other tests cover TryParse on refused input, the any and loopback checks, the
// printed form with a port, and equality.
struct ParseCase {
    const char* text;
    AddressFamily family;
    bool ok;
    const char* shown;  // AddressText when ok
};

TEST(EndpointTest, ParsesOnlyWellFormedAddressesOfTheRequestedFamily) {
    // The family is a demand, not a hint: valid text of the other family is refused, as is any
    // text under None. Brackets, host names and a trailing space are refused too. Accepted IPv6
    // text comes back in lower case with its zero run shortened.
    const ParseCase cases[] = {
        {"127.0.0.1", AddressFamily::IPv4, true, "127.0.0.1"},
        {"0.0.0.0", AddressFamily::IPv4, true, "0.0.0.0"},
        {"255.255.255.255", AddressFamily::IPv4, true, "255.255.255.255"},
        {"256.0.0.1", AddressFamily::IPv4, false, ""},
        {"1.2.3", AddressFamily::IPv4, false, ""},
        {"1.2.3.4 ", AddressFamily::IPv4, false, ""},
        {"", AddressFamily::IPv4, false, ""},
        {"localhost", AddressFamily::IPv4, false, ""},
        {"::1", AddressFamily::IPv4, false, ""},
        {"::1", AddressFamily::IPv6, true, "::1"},
        {"2001:db8::ff00:42:8329", AddressFamily::IPv6, true, "2001:db8::ff00:42:8329"},
        {"2001:DB8:0:0:0:0:0:1", AddressFamily::IPv6, true, "2001:db8::1"},
        {"[::1]", AddressFamily::IPv6, false, ""},
        {"1.2.3.4", AddressFamily::IPv6, false, ""},
        {"1.2.3.4", AddressFamily::None, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto e = Endpoint::Parse(c.text, 7979, c.family);
        ASSERT_EQ(e.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(e->AddressText(), c.shown);
            EXPECT_EQ(e->Port(), 7979);
            EXPECT_EQ(e->Family(), c.family);
        }
    }
}

TEST(EndpointTest, OverlongTextIsRefusedWithoutTouchingTheOutput) {
    Endpoint e = Endpoint::LoopbackIpv4(1);
    // If the refused parse had stored either the address or port 2, e would no longer equal the
    // loopback endpoint it started as.
    EXPECT_FALSE(Endpoint::TryParse(std::string(200, '1'), 2, e));
    EXPECT_EQ(e, Endpoint::LoopbackIpv4(1));
}

TEST(EndpointTest, ClassifiesAnyAndLoopbackAndFormatsWithPort) {
    EXPECT_FALSE(Endpoint().IsValid());
    EXPECT_FALSE(Endpoint().IsAny());
    EXPECT_EQ(Endpoint().ToString(), "invalid");

    EXPECT_TRUE(Endpoint::AnyIpv4(5).IsAny());
    EXPECT_TRUE(Endpoint::AnyIpv6(5).IsAny());
    EXPECT_TRUE(Endpoint::LoopbackIpv4().IsLoopback());
    EXPECT_TRUE(Endpoint::Parse("127.8.9.10", 1)->IsLoopback());
    EXPECT_TRUE(Endpoint::LoopbackIpv6().IsLoopback());
    EXPECT_FALSE(Endpoint::Parse("10.0.0.1", 1)->IsLoopback());
    EXPECT_FALSE(Endpoint::AnyIpv4().IsLoopback());

    EXPECT_EQ(Endpoint::LoopbackIpv4(7979).ToString(), "127.0.0.1:7979");
    // The brackets keep the port apart from the colons of the address.
    EXPECT_EQ(Endpoint::LoopbackIpv6(7979).ToString(), "[::1]:7979");
    // The first octet lands in the top byte: 127 is 0x7f and the final 1 is the lowest byte.
    EXPECT_EQ(Endpoint::LoopbackIpv4(7979).Ipv4HostOrder(), 0x7f000001u);
}

TEST(EndpointTest, EqualityTakesFamilyAddressAndPort) {
    EXPECT_EQ(*Endpoint::Parse("127.0.0.1", 7979), Endpoint::LoopbackIpv4(7979));
    EXPECT_NE(Endpoint::LoopbackIpv4(7979), Endpoint::LoopbackIpv4(7980));
    // Both are all-zero addresses with port 1, so the family alone tells them apart.
    EXPECT_NE(Endpoint::AnyIpv4(1), Endpoint::AnyIpv6(1));
    EXPECT_EQ(Endpoint::LoopbackIpv4(1).WithPort(9), Endpoint::LoopbackIpv4(9));
}

}  // namespace
}  // namespace bm
