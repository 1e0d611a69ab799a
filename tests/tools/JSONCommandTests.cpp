#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>

using lumora::test::binaryPath;
using lumora::test::runProcess;

TEST(JSONFmtCommand, WritesOurEncoding)
{
    auto r = runProcess(binaryPath("lumora-core"), { "json", "fmt" }, R"({"b":"x/y","a":[1,2.5]})");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"a\":[1,2.5],\"b\":\"x\\/y\"}\n");

    auto pretty = runProcess(binaryPath("lumora-core"), { "json", "fmt", "--pretty" }, R"({"a":[1]})");
    EXPECT_EQ(pretty.out, "{\n  \"a\" : [\n    1\n  ]\n}\n");
}

TEST(JSONFmtCommand, BadInputExitsOneNamingTheOffset)
{
    auto truncated = runProcess(binaryPath("lumora-core"), { "json", "fmt" }, "[1,");
    EXPECT_EQ(truncated.exitCode, 1);
    EXPECT_EQ(truncated.out, "");
    EXPECT_NE(truncated.err.find("at byte 3"), std::string::npos) << truncated.err;
    EXPECT_EQ(std::count(truncated.err.begin(), truncated.err.end(), '\n'), 1);

    auto deep = runProcess(binaryPath("lumora-core"), { "json", "fmt" }, std::string(100000, '['));
    EXPECT_EQ(deep.exitCode, 1) << deep.err;
    EXPECT_NE(deep.err.find("nesting too deep"), std::string::npos) << deep.err;
}

TEST(LumoraCoreCommand, UsageErrors)
{
    EXPECT_EQ(runProcess(binaryPath("lumora-core"), { "no-such-command" }).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-core"), { "json", "fmt", "--bogus" }).exitCode, 64);
    auto help = runProcess(binaryPath("lumora-core"), {});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("json fmt"), std::string::npos);
}
