// The request the run writes for the capture driver and how it reads the driver's answer.
#include "app/evidence/CaptureDriverExchange.h"
#include "core/base/AtomicFile.h"
#include "core/base/FileError.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <unistd.h>

using namespace lumora;
namespace Exchange = lumora::CaptureDriverExchange;

namespace {

// Gives each test a fresh folder under /tmp as the exchange's store and removes it with all its
// contents afterwards.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; a null
        // return ends the setup.
        char pattern[] = "/tmp/lumora-exchange-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Writes the driver's answer atomically under the name the exchange reads responses from, so
    // each case can play the driver's reply.
    void respond(std::string_view text) { ASSERT_TRUE(writeFileAtomically(m_folder / "evidence-response.json", text)); }

    std::filesystem::path m_folder;
};

}

TEST_F(Store, TheRequestIsOneCompactObjectWithAFreshUpperCaseId)
{
    // writeEvidenceRequest returns the new request's id; the file must be compact, with no space
    // or newline, and carry exactly id, op, window, path and pid.
    auto first = Exchange::writeEvidenceRequest(m_folder, "image", 2097156, "/ev/B21-ostrel-dual.png");
    ASSERT_TRUE(first);
    auto text = readFileBytes(m_folder / "evidence-request.json");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find_first_of(" \n"), std::string::npos) << *text;
    auto request = JSON::decode(*text);
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["id"].string(), *first);
    // The id must be 36 characters with no lower-case letter.
    EXPECT_EQ(first->size(), 36u);
    for (char c : *first)
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << *first;
    EXPECT_EQ((*request)["op"].string(), "image");
    EXPECT_EQ((*request)["window"].number(), 2097156);
    EXPECT_EQ((*request)["path"].string(), "/ev/B21-ostrel-dual.png");
    // pid is this test process's own id, so the answer can be tied to the process that asked.
    EXPECT_EQ((*request)["pid"].number(), ::getpid());
    EXPECT_EQ(request->object().keys().size(), 5u);

    auto second = Exchange::writeEvidenceRequest(m_folder, "video", 7, "/ev/B11.mp4");
    ASSERT_TRUE(second);
    // A second call writes a new request with a different id.
    EXPECT_NE(*first, *second) << "ids are never reused";

    // Stopping a recording names it; the request has an id of its own.
    auto stop = Exchange::writeEvidenceRequest(m_folder, "stop", 7, "/ev/B11.mp4", *second);
    // The optional fifth argument adds a video key naming the recording's id, giving six keys; the
    // file is overwritten, so it now holds only the stop request.
    ASSERT_TRUE(stop);
    request = JSON::decode(*readFileBytes(m_folder / "evidence-request.json"));
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["id"].string(), *stop);
    EXPECT_EQ((*request)["op"].string(), "stop");
    EXPECT_EQ((*request)["video"].string(), *second);
    EXPECT_EQ((*request)["path"].string(), "/ev/B11.mp4");
    EXPECT_EQ(request->object().keys().size(), 6u);
}

// With true the check wants complete, with false it wants started, each the boolean true under the
// same id; code plays no part, so a complete answer with code 1 is still reached.
TEST_F(Store, OnlyAnAnswerToTheIdWithATrueFlagIsReached)
{
    const std::string id = "A856AEE1-9857-4F6E-A50C-54C85FFE4399";
    EXPECT_FALSE(Exchange::evidenceResponseReached(m_folder, id, true)) << "no response yet";
    struct Case {
        std::string response;
        bool complete;
        bool started;
    };
    // A string "true", another id, a truncated document and a top-level array all count as not
    // reached, for both flags.
    const Case cases[] = {
        { "{\"id\":\"" + id + "\",\"complete\":true,\"code\":0}", true, false },
        { "{\"id\":\"" + id + "\",\"started\":true,\"complete\":false}", false, true },
        { "{\"id\":\"" + id + "\",\"started\":true,\"complete\":true,\"code\":1}", true, true },
        { "{\"id\":\"" + id + "\",\"complete\":\"true\"}", false, false },
        { "{\"id\":\"OTHER\",\"complete\":true,\"started\":true}", false, false },
        { "{\"id\":\"" + id + "\",\"comp", false, false },
        { "[]", false, false },
    };
    // respond overwrites the same file each round, so each case is read on its own.
    for (const Case& test : cases) {
        respond(test.response);
        EXPECT_EQ(Exchange::evidenceResponseReached(m_folder, id, true), test.complete) << test.response;
        EXPECT_EQ(Exchange::evidenceResponseReached(m_folder, id, false), test.started) << test.response;
    }
}

// Only a numeric code 0 under the same id passes. Each failure has code 3 and takes the response's
// error text when there is one, otherwise "Capture driver failed"; another id fails even with code
// 0, yet its error text is still reported.
TEST_F(Store, TheFinalCheckWantsCodeZeroForTheId)
{
    const std::string id = "5E1F0C3A-0000-4000-8000-000000000001";
    EXPECT_FALSE(Exchange::checkEvidenceResponse(m_folder, id)) << "no file";
    struct Case {
        std::string response;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        { "{\"id\":\"" + id + "\",\"complete\":true,\"code\":0}", std::nullopt },
        { "{\"id\":\"" + id + "\",\"complete\":true,\"code\":2}", "Capture driver failed" },
        { "{\"id\":\"" + id + "\",\"complete\":true,\"code\":2,\"error\":\"Refused evidence path outside the evidence folder\"}",
            "Refused evidence path outside the evidence folder" },
        { "{\"id\":\"" + id + "\",\"complete\":true,\"code\":\"0\"}", "Capture driver failed" },
        { "{\"id\":\"" + id + "\",\"complete\":true}", "Capture driver failed" },
        { "{\"id\":\"OTHER\",\"code\":0}", "Capture driver failed" },
        { "{\"id\":\"OTHER\",\"code\":1,\"error\":\"other request\"}", "other request" },
        { "7", "Capture driver failed" },
    };
    for (const Case& test : cases) {
        respond(test.response);
        auto checked = Exchange::checkEvidenceResponse(m_folder, id);
        EXPECT_EQ(!checked, test.failure.has_value()) << test.response;
        if (!checked && test.failure) {
            EXPECT_EQ(checked.error().describe(), *test.failure) << test.response;
            EXPECT_EQ(checked.error().code, 3) << test.response;
        }
    }
    // Unlike "7", which decodes but is no object, a truncated document fails in the decoder
    // itself.
    respond("{\"id\":");
    auto corrupt = Exchange::checkEvidenceResponse(m_folder, id);
    ASSERT_FALSE(corrupt);
    EXPECT_EQ(corrupt.error().domain, "json") << "the parse error itself";
}
