// The engine install bookkeeping as tables: progress objects, the ends of install, cancel and
// removal, listings, the guards, and the texts made from sizes and identifiers.

#include "app/sidecar/EngineInstalls.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Decodes a case's JSON, records a failure naming the text when decoding fails, and returns a
// default JSON so the table goes on.
JSON parsed(const char* text)
{
    auto value = JSON::decode(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : JSON();
}

}

TEST(EngineInstalls, ProgressObjects)
{
    struct Case {
        const char* progress;
        std::string text;
        // No value means the percent entry must be erased.
        std::optional<double> percent;
    };
    // 52428800 of 157286400 bytes is 33.33%, shown as 33% of 52 and 157 whole MB. Without a
    // positive total only the received amount shows and the percent goes. 300000000 past the total
    // caps the percent at 100 but keeps 300 of 157. A negative received gives 0. A string received
    // counts as 0 even beside received_mb 40, while a null one falls back to it: 40 of 100 MB is
    // 40%. Extract and verify erase the percent; done, cancelled, other and failed keep the
    // earlier 12.
    const Case cases[] = {
        { R"({"phase":"download","received":52428800,"total":157286400})", "Installing 33% · 52 of 157 MB", 33.333333 },
        { R"({"phase":"download","received_mb":12.4})", "Downloading · 12 MB received", std::nullopt },
        { R"({"phase":"download","received":5000000,"total":0})", "Downloading · 5 MB received", std::nullopt },
        { R"({"phase":"download","received":300000000,"total":157286400})", "Installing 100% · 300 of 157 MB", 100 },
        { R"({"phase":"download","received":-5,"total_mb":10})", "Installing 0% · 0 of 10 MB", 0 },
        { R"({"phase":"download","received":"many","received_mb":40,"total":100000000})", "Installing 0% · 0 of 100 MB", 0 },
        { R"({"phase":"download","received":null,"received_mb":40,"total":100000000})", "Installing 40% · 40 of 100 MB", 40 },
        { R"({"phase":"extract"})", "Extracting downloaded engine…", std::nullopt },
        { R"({"phase":"verify","message":"ignored by the phase"})", "Verifying installation…", std::nullopt },
        { R"({"phase":"done"})", "Installed", 12 },
        { R"({"phase":"cancelled"})", "Cancelled · no partial engine kept", 12 },
        { R"({"phase":"other","message":"Fetching the manifest"})", "Fetching the manifest", 12 },
        { R"({"phase":"failed","message":"No space left"})", "No space left", 12 },
    };
    for (const Case& c : cases) {
        EngineInstalls installs;
        installs.installStarted("chromium");
        // Seeding the percent with 12 shows whether applyProgress keeps, replaces or erases it.
        installs.installPercent["chromium"] = 12;
        installs.applyProgress(parsed(c.progress), "chromium");
        EXPECT_EQ(installs.installProgress["chromium"], c.text) << c.progress;
        if (c.percent) {
            ASSERT_TRUE(installs.installPercent.contains("chromium")) << c.progress;
            EXPECT_NEAR(installs.installPercent["chromium"], *c.percent, 0.01) << c.progress;
        } else {
            EXPECT_FALSE(installs.installPercent.contains("chromium")) << c.progress;
        }
    }
}

TEST(EngineInstalls, EndOfAnInstall)
{
    struct Case {
        const char* what;
        // These are applied through applyProgress before installEnded, unlike the output text.
        std::vector<std::string> lines; // progress objects given to applyProgress first
        std::string output;
        std::string errorText;
        int status;
        std::optional<std::string> error; // nothing: no error entry
        std::string progress;
    };
    // The output's last progress line sets the text, even without a final line feed. From error
    // text, the later JSON error message wins over plain lines. Plain text is trimmed, white space
    // alone gives an empty error, and no text at all gives the stock message. An earlier failed
    // line without a message keeps an empty error over stderr's "x". Status -1 reports the error
    // text as given.
    const Case cases[] = {
        { "done", {}, "{\"phase\":\"download\",\"received\":1}\n{\"phase\":\"done\"}\n", "", 0, std::nullopt, "Installed" },
        { "a last line without a line feed", {}, "{\"phase\":\"extract\"}\n{\"phase\":\"cancelled\"}", "", 0, std::nullopt,
            "Cancelled · no partial engine kept" },
        { "two JSON error lines: the later", {}, "", "{\"error\":{\"message\":\"first\"}}\nplain\n{\"error\":{\"message\":\"second\"}}\nafter\n", 1,
            "second", "second" },
        { "plain error text, trimmed", {}, "", "  \n boom \n", 1, "boom", "boom" },
        { "only white space", {}, "", " \n\t", 1, "", "" },
        { "nothing at all", {}, "", "", 1, "The engine could not be installed. Please try again.",
            "The engine could not be installed. Please try again." },
        { "a failed line without message stays the error", { R"({"phase":"failed"})" }, "", "{\"error\":{\"message\":\"x\"}}", 1, "", "" },
        { "cancelled, then exit 0", { R"({"phase":"cancelled"})" }, "", "", 0, std::nullopt, "Cancelled · no partial engine kept" },
        { "did not start", {}, "", "Bundled Node runtime or QC engine is missing at /qc", -1, "Bundled Node runtime or QC engine is missing at /qc",
            "Bundled Node runtime or QC engine is missing at /qc" },
    };
    for (const Case& c : cases) {
        EngineInstalls installs;
        installs.installStarted("webkit");
        for (const std::string& line : c.lines)
            installs.applyProgress(parsed(line.c_str()), "webkit");
        installs.installEnded("webkit", c.output, c.errorText, c.status);
        // Whatever the outcome, the id leaves both installing and localInstalls.
        EXPECT_FALSE(installs.installing.contains("webkit")) << c.what;
        EXPECT_FALSE(installs.localInstalls.contains("webkit")) << c.what;
        auto error = installs.installErrors.find("webkit");
        // A missing entry becomes nullopt so "no error" differs from an empty message.
        EXPECT_EQ(error != installs.installErrors.end() ? std::optional(error->second) : std::nullopt, c.error) << c.what;
        EXPECT_EQ(installs.installProgress["webkit"], c.progress) << c.what;
    }
}

TEST(EngineInstalls, CancelAndRemoval)
{
    EngineInstalls installs;
    installs.installStarted("chromium");
    installs.cancelStarted("chromium");
    // While one cancel runs, another is refused.
    EXPECT_FALSE(installs.mayCancel("chromium")) << "one cancel at a time";
    // A failed cancel sets an error but the install goes on running.
    installs.cancelEnded("chromium", "", 1);
    EXPECT_EQ(installs.installErrors["chromium"], "Could not cancel the download. Please try again.");
    EXPECT_TRUE(installs.installing.contains("chromium")) << "a failed cancel leaves the install alone";
    installs.cancelStarted("chromium");
    // A successful cancel shows its own text until the install's end reports it cancelled, and
    // that end clears the earlier cancel error.
    installs.cancelEnded("chromium", "", 0);
    EXPECT_EQ(installs.installProgress["chromium"], "Cancelling and removing partial download…");
    installs.installEnded("chromium", "", "", 0);
    EXPECT_EQ(installs.installProgress["chromium"], "Cancelled · no partial engine kept");
    EXPECT_FALSE(installs.installErrors.contains("chromium"));
    // A listing begun while the install still ran may still list it as installing: it neither
    // brings the install back nor hides that it was cancelled. One begun after it is believed.
    const std::map<std::string, unsigned> endsBefore;
    // The empty map stands for a listing begun before this install ended, so its "installing"
    // entry is ignored. Passing the current installEnds stands for one begun after, which is
    // believed.
    const JSON stillInstalling = parsed(R"({"id":"chromium","status":"installing","progress":{"phase":"download","received":2000000,"total":100000000}})");
    installs.applyListing({ stillInstalling }, endsBefore);
    EXPECT_FALSE(installs.installing.contains("chromium"));
    EXPECT_EQ(installs.installProgress["chromium"], "Cancelled · no partial engine kept");
    installs.applyListing({ stillInstalling }, installs.installEnds);
    EXPECT_TRUE(installs.installing.contains("chromium")) << "installing elsewhere";
    installs.installing.erase("chromium");
    // The install is erased first so that installStarted begins afresh, and the cancelled mark
    // must go.
    installs.installStarted("chromium");
    EXPECT_FALSE(installs.cancelledInstalls.contains("chromium")) << "a new install clears the mark";

    // The cancel's answer can come after the install's end: it does not bring back
    // "Cancelling…", and an install the cancel made fail reads as cancelled.
    for (int status : { 0, 1 }) {
        EngineInstalls late;
        late.installStarted("webkit");
        late.cancelStarted("webkit");
        late.installEnded("webkit", status ? "" : R"({"phase":"cancelled"})", status ? "killed" : "", status);
        late.cancelEnded("webkit", "", 0);
        EXPECT_EQ(late.installProgress["webkit"], "Cancelled · no partial engine kept") << status;
        EXPECT_FALSE(late.installErrors.contains("webkit")) << status;
    }
    // An install that ends normally before the cancel's answer stays Installed.
    EngineInstalls finished;
    finished.installStarted("webkit");
    finished.cancelStarted("webkit");
    finished.installEnded("webkit", "", "", 0);
    finished.cancelEnded("webkit", "", 0);
    EXPECT_EQ(finished.installProgress["webkit"], "Installed") << "an install that finished first stays installed";

    EngineInstalls removal;
    removal.removeStarted("webkit");
    EXPECT_EQ(removal.installProgress["webkit"], "Removing…");
    // A failed removal sets an error, drops the "Removing…" text and leaves a retry due in
    // retryRemovals.
    removal.removeEnded("webkit", "", 1);
    EXPECT_EQ(removal.installErrors["webkit"], "The engine could not be removed. Please try again.");
    EXPECT_FALSE(removal.installProgress.contains("webkit"));
    // An available listing normally clears texts, but not while a retry is due.
    removal.applyListing({ parsed(R"({"id":"webkit","available":true,"status":"installed"})") });
    EXPECT_EQ(removal.installErrors["webkit"], "The engine could not be removed. Please try again.") << "kept while a retry is due";
    removal.removeStarted("webkit");
    // A successful removal clears both the error and the retry mark.
    removal.removeEnded("webkit", "", 0);
    EXPECT_FALSE(removal.installErrors.contains("webkit"));
    EXPECT_FALSE(removal.retryRemovals.contains("webkit"));
}

TEST(EngineInstalls, Listings)
{
    EngineInstalls installs;
    installs.installProgress["webkit"] = "Installed";
    installs.installErrors["firefox"] = "old";
    installs.installStarted("chromium");
    installs.applyListing({
        parsed(R"({"id":"chromium","status":"not_installed","available":false})"),
        parsed(R"({"id":"webkit","status":"installed","available":true})"),
        parsed(R"({"id":"firefox","status":"installing","progress":{"phase":"download","received":1000000,"total":4000000}})"),
    });
    // The local chromium install keeps its own start text although the listing says not_installed.
    EXPECT_TRUE(installs.installing.contains("chromium")) << "a local install is left to its own lines and end";
    EXPECT_EQ(installs.installProgress["chromium"], "Connecting to the engine download…");
    EXPECT_FALSE(installs.installProgress.contains("webkit")) << "available clears the texts";
    EXPECT_TRUE(installs.installing.contains("firefox")) << "installing elsewhere";
    // 1000000 of 4000000 bytes is 25%, or 1 of 4 MB.
    EXPECT_EQ(installs.installProgress["firefox"], "Installing 25% · 1 of 4 MB");

    struct Case {
        const char* entry;
        std::optional<std::string> error;
    };
    // A non-empty nested error.message wins over the top-level message. Without either, the old
    // error stays. The status "damaged" keeps the old error too.
    const Case failed[] = {
        { R"({"id":"firefox","status":"failed","error":{"message":""},"message":"top"})", "top" },
        { R"({"id":"firefox","status":"failed","error":{"message":"nested"},"message":"top"})", "nested" },
        { R"({"id":"firefox","status":"failed"})", "old" },
        { R"({"id":"firefox","status":"damaged","available":false,"message":"broken"})", "old" },
    };
    for (const Case& c : failed) {
        // Each case starts from the state above, with firefox installing and the old error set.
        EngineInstalls copy = installs;
        copy.installErrors["firefox"] = "old";
        copy.applyListing({ parsed(c.entry) });
        EXPECT_FALSE(copy.installing.contains("firefox")) << c.entry;
        EXPECT_EQ(copy.installErrors["firefox"], *c.error) << c.entry;
    }
}

TEST(EngineInstalls, InstallGuards)
{
    EngineInstalls installs;
    installs.installStarted("webkit");
    installs.removeStarted("firefox");
    struct Case {
        std::string id;
        const char* entry;
        bool may;
    };
    // Unavailable or null entries permit an install. Available with status "damaged" refuses it.
    // The string "yes" is not true, so it permits. system-webkit is always refused, and so are ids
    // being installed (webkit) or removed (firefox).
    const Case cases[] = {
        { "chromium", R"({"id":"chromium","available":false})", true },
        { "chromium", "null", true },
        { "chromium", R"({"id":"chromium","available":true,"status":"damaged"})", false },
        { "chromium", R"({"id":"chromium","available":"yes"})", true },
        { "system-webkit", "null", false },
        { "webkit", "null", false },
        { "firefox", "null", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(installs.mayInstall(c.id, parsed(c.entry)), c.may) << c.id << " " << c.entry;
    EXPECT_FALSE(installs.mayRemove("system-webkit"));
    EXPECT_FALSE(installs.mayRemove("webkit")) << "installing";
    EXPECT_TRUE(installs.mayRemove("chromium")) << "need not be installed";
    // Nothing is installing chromium, so there is nothing to cancel.
    EXPECT_FALSE(installs.mayCancel("chromium"));
}

TEST(EngineTexts, SizesNamesAndSummaries)
{
    struct Size {
        double bytes;
        const char* text;
    };
    // Sizes are whole decimal MB, with halves going to the even neighbour: 500000 gives 0, 1500000
    // gives 2 and 2500000 gives 2. Negative sizes give 0, and 1e15 is printed in full, with no
    // exponent.
    const Size sizes[] = { { 0, "0" }, { 499999, "0" }, { 500000, "0" }, { 1500000, "2" }, { 2500000, "2" }, { -3e6, "0" },
        { 242400000, "242" }, { 1e15, "1000000000" } };
    for (const Size& size : sizes)
        EXPECT_EQ(EngineTexts::megabytes(size.bytes), size.text) << size.bytes;

    // The sizes are summed: 150000000 + 92400000 = 242400000, or 242 MB.
    EXPECT_EQ(EngineTexts::downloadSummary({ parsed(R"({"download_size_bytes":150000000})"), parsed(R"({"download_size_bytes":92400000})") }),
        "Approx. 242 MB download in total");
    // A total of 499999 bytes still yields a summary, as 0 MB.
    EXPECT_EQ(EngineTexts::downloadSummary({ parsed(R"({"download_size_bytes":300000})"), parsed(R"({"download_size_bytes":199999})") }),
        "Approx. 0 MB download in total");
    // Sizes of 1 and 0 give no summary, and neither does a string size or an empty list.
    EXPECT_EQ(EngineTexts::downloadSummary({ parsed(R"({"download_size_bytes":1})"), parsed(R"({"download_size_bytes":0})") }), std::nullopt);
    EXPECT_EQ(EngineTexts::downloadSummary({ parsed(R"({"download_size_bytes":"5"})") }), std::nullopt);
    EXPECT_EQ(EngineTexts::downloadSummary({}), std::nullopt);

    // An unknown id such as "auto" comes back as it is.
    const std::pair<const char*, const char*> names[] = { { "chromium", "Chromium" }, { "webkit", "WebKit" }, { "firefox", "Firefox" },
        { "system-webkit", "Safari (System WebKit)" }, { "real-mobile", "Safari (iOS Simulator)" }, { "auto", "auto" } };
    for (const auto& [id, name] : names)
        EXPECT_EQ(EngineTexts::shortName(id), name) << id;
    EXPECT_EQ(EngineTexts::displayName("chromium"), "Chrome (Chromium)");
    EXPECT_EQ(EngineTexts::displayName("webkit"), "Safari (Playwright WebKit)");
    EXPECT_EQ(EngineTexts::displayName("android-emulator"), "Chrome (Android Emulator)");

    JSON previous = parsed(R"({"id":"chromium","download_size_bytes":5,"installed_size_bytes":7})");
    // A null or missing size is taken from the previous entry, a present size (9 over 5) is kept,
    // a non-object previous adds nothing, and a non-object current yields only the carried sizes.
    EXPECT_EQ(EngineTexts::carryingKnownSizes(parsed(R"({"id":"chromium","installed_size_bytes":null})"), previous),
        parsed(R"({"id":"chromium","download_size_bytes":5,"installed_size_bytes":7})"));
    EXPECT_EQ(EngineTexts::carryingKnownSizes(parsed(R"({"id":"chromium","download_size_bytes":9})"), previous),
        parsed(R"({"id":"chromium","download_size_bytes":9,"installed_size_bytes":7})"));
    EXPECT_EQ(EngineTexts::carryingKnownSizes(parsed(R"({"id":"chromium"})"), JSON()), parsed(R"({"id":"chromium"})"));
    EXPECT_EQ(EngineTexts::carryingKnownSizes(parsed("[1]"), previous), parsed(R"({"download_size_bytes":5,"installed_size_bytes":7})"));
}
