// Whole system-WebKit renders of served pages, seen from outside: `lumora-mac-providers
// system-webkit render` with a job J on standard input (a page of tests/www on loopback, outDir
// /T/out, the iPhone 17 Safari target and its resolved document), one record on standard output.
// The record, the screenshot's pixels, the notes, the diagnostics lines, the X input focus and the
// fixture servers' logs are what the tests look at. Each test is one or a few short renders, so
// CTest runs them side by side.

#include "core/base/JSON.h"
#include "tests/providers/ClosedPort.h"
#include "tests/providers/PNGImage.h"
#include "tests/providers/RenderProgram.h"
#include "tests/providers/TempFolder.h"
#include "tests/support/FixtureServer.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

using namespace lumora;
using namespace lumora::test;

namespace {

const std::string kWarmUpAtTop = "Capture warm-up: 0 viewport-height scroll steps at 80 ms, bottom reached, returned to top and waited 300 ms.";

std::vector<std::string> engineNotes()
{
    return {
        "Shipping WebKitGTK; catalogue frame, user agent and GTK colour scheme applied.",
        "Page metrics and checks use the loaded page.",
        "Form controls use GTK styling; iOS Safari draws them differently.",
        "Safe-area env() is not settable on WebKitGTK; device DPR remains the host display DPR.",
        "lvh/vh follow the small frame while bars are expanded; collapsed svh/lvh/dvh use Lumora's viewport-unit emulation.",
        "Layout viewport clientHeight follows the current frame on WebKitGTK; keeping the initial containing block at "
        "viewport.layout.h while collapsed is not settable with WebKitGTK's public API.",
        "WebKitGTK has no real mobile touch emulation; navigator.maxTouchPoints is reported honestly.",
        "Analytics requests were blocked",
        "analyticsBlockedRequests counts blocked resource errors observed by the main document; public WebKit has no "
        "complete subresource/beacon interception counter.",
    };
}

std::vector<std::string> texts(const JSON& list)
{
    std::vector<std::string> out;
    for (const JSON& entry : list.array())
        out.push_back(entry.string());
    return out;
}

// The last of `list`, or a word that fails the comparison when there is none (a failed render).
std::string lastOf(const std::vector<std::string>& list)
{
    return list.empty() ? std::string("(no notes)") : list.back();
}

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The fixture collector's answer for a page: its facts as the page reports them.
JSON fixtureCollected(int innerWidth, int innerHeight, const std::string& url)
{
    return JSON {
        { "fixture", "render-tests" },
        { "metrics", JSON { { "innerWidth", innerWidth }, { "innerHeight", innerHeight }, { "devicePixelRatio", 2 } } },
        { "url", url },
    };
}

// A loopback HTTPS server with a certificate it signed itself, for as long as the object lives.
class SelfSignedServer {
public:
    explicit SelfSignedServer(const std::filesystem::path& folder)
    {
        std::string cert = (folder / "cert.pem").string();
        std::string key = (folder / "key.pem").string();
        ProcessResult made = runProcess(findOnPath("openssl"),
            { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1" });
        if (made.exitCode != 0)
            return;
        static const std::string script = R"(
import http.server, ssl, sys, threading
server = http.server.HTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
)";
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC))
            return;
        std::string python = findOnPath("python3");
        std::vector<std::string> args { python, "-c", script, cert, key };
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        ::posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        std::string line;
        char c;
        pollfd ready { out[0], POLLIN, 0 };
        while (::poll(&ready, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        m_port = std::atoi(line.c_str());
    }
    ~SelfSignedServer()
    {
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

// Windows of other processes can close between two requests about them. Xlib's default handler
// ends the process on the BadWindow that follows, so the test's connection reads such a window
// as one that is gone; other errors are still reported.
int toleratingVanishedWindows(::Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)
        return 0;
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    ADD_FAILURE() << "X error: " << text;
    return 0;
}

// The test's own connection to the X display: a window of its own that holds the input focus,
// and the top-level windows of another process.
class XSession {
public:
    XSession()
        : m_display(XOpenDisplay(nullptr))
    {
        XSetErrorHandler(toleratingVanishedWindows);
    }
    ~XSession()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    explicit operator bool() const { return m_display != nullptr; }

    // A small window, mapped and given the input focus; false when that did not work.
    bool takeFocus()
    {
        Window root = DefaultRootWindow(m_display);
        m_window = XCreateSimpleWindow(m_display, root, 2000, 1200, 40, 40, 0, 0, 0);
        XSelectInput(m_display, m_window, StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XEvent event;
        do
            XNextEvent(m_display, &event);
        while (event.type != MapNotify);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        return focus() == m_window;
    }
    Window focusWindow() const { return m_window; }
    Window focus() const
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focused, &revert);
        return focused;
    }

    // The window holding the input focus: whether it is a client's window (not the root, None or
    // PointerRoot) and the process its top-level window names in _NET_WM_PID (0 when none). Read
    // under a server grab, so the window cannot go away between the questions.
    struct FocusHolder {
        Window window = 0;
        bool clientWindow = false;
        pid_t pid = 0;
    };
    FocusHolder focusHolder() const
    {
        XGrabServer(m_display);
        FocusHolder holder { focus() };
        Window root = DefaultRootWindow(m_display);
        holder.clientWindow = holder.window != None && holder.window != PointerRoot && holder.window != root;
        Window top = holder.window;
        while (top != None && top != PointerRoot && top != root) {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, top, &rootReturn, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            if (parent == root) {
                holder.pid = windowPid(top);
                break;
            }
            top = parent;
        }
        XUngrabServer(m_display);
        XFlush(m_display);
        return holder;
    }

    // The shown top-level windows whose _NET_WM_PID is `pid` (GTK keeps an unmapped one of its own).
    // Read under a server grab, so the list and each window's properties agree.
    int windowsOf(pid_t pid) const
    {
        XGrabServer(m_display);
        int found = countWindowsOf(pid);
        XUngrabServer(m_display);
        XFlush(m_display);
        return found;
    }

private:
    int countWindowsOf(pid_t pid) const
    {
        Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        int found = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
                && data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                    ++found;
            }
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }

    pid_t windowPid(Window window) const
    {
        Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(m_display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
            && data && items == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    ::Display* m_display;
    Window m_window = 0;
};

// True when `pid` is this test's process or one it started (directly or further down).
bool startedByThisTest(pid_t pid)
{
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == ::getpid())
            return true;
        // Read through the stream (not a buffer iterator), which turns the read error of a process
        // that just exited into a failed read instead of an exception.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        auto close = text.rfind(')');
        if (close == std::string::npos)
            return false;
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        long parent = 0;
        if (!(fields >> state >> parent))
            return false;
        pid = static_cast<pid_t>(parent);
    }
    return false;
}

class PageRender : public ::testing::Test {
protected:
    // J for a page of tests/www, without chrome unless `chrome` (most tests look at the page alone).
    JSON job(const std::string& path, bool chrome = false) const
    {
        static const JSON resolved = resolvedPane("iphone-17", "safari-ios");
        JSON given {
            { "url", server.baseURL() + path },
            { "outDir", (folder / "out").string() },
            // The watchdog only has to tell a hung render; on a loaded machine a whole render can
            // take more than half a minute.
            { "timeoutMs", 120000 },
            { "target", JSON { { "id", "t1" }, { "device", "iphone-17" }, { "browser", "safari-ios" }, { "family", "phone" } } },
            { "resolved", resolved },
        };
        return chrome ? given : given.with("chrome", false);
    }
    JSON onDevice(const JSON& given, const std::string& device, const std::string& browser) const
    {
        return given.with("target", given["target"].with("device", device).with("browser", browser))
            .with("resolved", resolvedPane(device, browser));
    }
    std::filesystem::path output(const std::string& name) const { return std::filesystem::canonical(folder.path()) / "out" / name; }
    JSON withTarget(const JSON& given, std::string_view key, JSON value) const
    {
        return given.with("target", given["target"].with(key, std::move(value)));
    }
    std::string dataFolder(const std::string& name = "data") const { return "LUMORA_DATA_DIR=" + (folder / name).string(); }

    // Runs `given` to its record; `environment` adds to the data folder's variable.
    JSON run(const JSON& given, std::vector<std::string> environment = {}, const std::string& data = "data") const
    {
        environment.insert(environment.begin(), dataFolder(data));
        RenderRun done = render(given.encode(), environment);
        EXPECT_EQ(done.result.exitCode, 0) << done.result.err;
        auto record = JSON::decode(done.result.out);
        EXPECT_TRUE(record) << done.result.out << done.result.err;
        return record ? *record : JSON();
    }
    // Several jobs at once, each with a data folder of its own.
    std::vector<JSON> runAll(const std::vector<JSON>& jobs) const
    {
        std::vector<std::future<JSON>> runs;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            runs.push_back(std::async(std::launch::async, [this, &jobs, i] { return run(jobs[i], {}, "data-" + std::to_string(i)); }));
        std::vector<JSON> records;
        for (auto& done : runs)
            records.push_back(done.get());
        return records;
    }
    std::filesystem::path screenshot() const { return std::filesystem::canonical(folder.path()) / "out" / "t1.png"; }

    FixtureServer server;
    TempFolder folder;
};

void expectColour(const PNGImage& image, int x, int y, RGBA expected)
{
    RGBA pixel = image.at(x, y);
    EXPECT_EQ(pixel.red, expected.red) << x << "," << y;
    EXPECT_EQ(pixel.green, expected.green) << x << "," << y;
    EXPECT_EQ(pixel.blue, expected.blue) << x << "," << y;
    EXPECT_EQ(pixel.alpha, 255) << x << "," << y;
}

}

TEST_F(PageRender, DeviceWidthPageGivesTheWholeRecordAndScreenshot)
{
    ASSERT_TRUE(server.running());
    const std::string url = server.baseURL() + "/render/short.html";
    JSON record = run(job("/render/short.html"));

    EXPECT_EQ(record.object().keys(), (std::vector<std::string> { "analyticsBlockedRequests", "collected", "console", "failedRequests",
                                          "fidelityNotes", "finalUrl", "httpStatus", "loadMs", "screenshot", "viewportLayoutFollowsFrame" }));
    EXPECT_EQ(record["collected"], fixtureCollected(402, 716, url));
    EXPECT_EQ(record["finalUrl"], JSON(url));
    EXPECT_EQ(record["httpStatus"], JSON(200));
    EXPECT_GT(record["loadMs"].number(), 0);
    EXPECT_EQ(record["screenshot"], JSON(screenshot().string()));
    EXPECT_EQ(record["viewportLayoutFollowsFrame"], JSON(true));
    EXPECT_EQ(record["console"], JSON(JSON::Array {}));
    EXPECT_EQ(record["failedRequests"], JSON(JSON::Array {}));
    EXPECT_EQ(record["analyticsBlockedRequests"], JSON(0));

    std::vector<std::string> notes = engineNotes();
    notes.insert(notes.end(), { "Viewport meta applied by Lumora (layout width 402); mobile scrollbars consume no layout width.",
                                  "Viewport meta initial-scale other than 1 and user-scalable are not emulated.", kWarmUpAtTop });
    EXPECT_EQ(texts(record["fidelityNotes"]), notes);

    struct stat info {};
    ASSERT_EQ(::stat(screenshot().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    PNGImage image(screenshot());
    ASSERT_EQ(image.width(), 804);
    ASSERT_EQ(image.height(), 1432);
    for (auto [x, y] : { std::pair { 0, 0 }, { 803, 0 }, { 402, 716 }, { 0, 1431 }, { 803, 1431 } })
        expectColour(image, x, y, { 51, 102, 153, 255 });
}

TEST_F(PageRender, PageWithoutViewportMetaLaysOutAtTheCatalogueWidthInTheDarkScheme)
{
    JSON record = run(withTarget(job("/render/no-meta.html"), "theme", "dark"));
    EXPECT_EQ(record["collected"], fixtureCollected(980, 1745, server.baseURL() + "/render/no-meta.html"));
    std::vector<std::string> notes = texts(record["fidelityNotes"]);
    EXPECT_TRUE(contains(notes, "Viewport meta applied by Lumora (layout width 980); mobile scrollbars consume no layout width."));
    // The fixture collector reports no dvh.
    EXPECT_EQ(lastOf(notes), "Fractional web view frame height 1745.4726368159204 is rounded to 1745 by GTK: observed innerHeight 1745, "
                            "dvh unavailable. These page values are not shimmed.");
    // The web view is 980 × 1745 CSS pixels, photographed at 2 pixels per point of the 402-point frame.
    PNGImage image(screenshot());
    ASSERT_EQ(image.width(), 804);
    ASSERT_EQ(image.height(), 1432);
    expectColour(image, 700, 1000, { 20, 20, 20, 255 });
}

TEST_F(PageRender, DesktopRenderKeepsItsFrameAndHasNoViewportNotes)
{
    JSON given = job("/render/short.html")
                     .with("target", JSON { { "id", "t1" }, { "device", "mb-air-13" }, { "browser", "safari-desktop" } })
                     .with("resolved", resolvedPane("mb-air-13", "safari-desktop"));
    JSON record = run(given);
    EXPECT_EQ(record["collected"]["metrics"], fixtureCollected(1470, 837, "")["metrics"]);
    std::vector<std::string> notes = engineNotes();
    notes.push_back(kWarmUpAtTop);
    EXPECT_EQ(texts(record["fidelityNotes"]), notes);
    PNGImage image(screenshot());
    EXPECT_EQ(image.width(), 2940);
    EXPECT_EQ(image.height(), 1674);
}

TEST_F(PageRender, ToolbarStateChoosesViewportAndScrollPosition)
{
    // A red band of 200 CSS pixels on top of a green page.
    const JSON given = job("/render/bands.html");
    std::vector<JSON> jobs { withTarget(given, "toolbar", "collapsed").with("outDir", (folder / "collapsed").string()),
        given.with("outDir", (folder / "expanded").string()) };
    std::vector<JSON> records = runAll(jobs);
    PNGImage collapsed(records[0]["screenshot"].string());
    EXPECT_EQ(collapsed.width(), 804);
    EXPECT_EQ(collapsed.height(), 1496);
    expectColour(collapsed, 10, 2, { 0, 255, 0, 255 });
    PNGImage expanded(records[1]["screenshot"].string());
    EXPECT_EQ(expanded.height(), 1432);
    expectColour(expanded, 10, 2, { 255, 0, 0, 255 });
    expectColour(expanded, 10, 402, { 0, 255, 0, 255 });
}

TEST_F(PageRender, LandscapeFrameFollowsThePagesViewportFit)
{
    // iPhone 17 in landscape: 874 points across, 62-point safe areas left and right. A page
    // without viewport-fit=cover is inset by them once its viewport meta is read.
    ProcessResult resolved = runLumoraCore({ "resolve", "--device", "iphone-17", "--browser", "safari-ios", "--orientation", "landscape" });
    JSON landscape = withTarget(job("/render/short.html"), "orientation", "landscape")
                         .with("resolved", JSON::decode(resolved.out).value_or(JSON()));
    std::vector<JSON> records = runAll({ landscape.with("outDir", (folder / "inset").string()),
        landscape.with("url", server.baseURL() + "/render/cover.html").with("outDir", (folder / "cover").string()) });
    EXPECT_EQ(records[0]["collected"]["metrics"]["innerWidth"], JSON(750));
    PNGImage inset(records[0]["screenshot"].string());
    EXPECT_EQ(inset.width(), 1500);
    EXPECT_EQ(inset.height(), 654);
    expectColour(inset, 1499, 653, { 51, 102, 153, 255 });
    EXPECT_EQ(records[1]["collected"]["metrics"]["innerWidth"], JSON(874));
    PNGImage cover(records[1]["screenshot"].string());
    EXPECT_EQ(cover.width(), 1748);
    EXPECT_EQ(cover.height(), 654);
}

TEST_F(PageRender, FailedOrRefusedFirstLoadsAreFailureRecords)
{
    SelfSignedServer secure(folder.path());
    const std::string deny = "QA runs require a loopback fixture URL; only http and https navigation is allowed.";
    struct Case {
        std::string name;
        std::string url;
        std::string message; // empty: any message
        std::string code;
    };
    const Case cases[] = {
        { "closed port", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/",
            "Could not connect to 127.0.0.1: Connection refused", "connection_refused" },
        { "self-signed certificate", secure.url(), "", "tls_error" },
        // WebKit refuses the port without a failure and finishes on about:blank.
        { "blocked port", "http://127.0.0.1:1/", "The page did not load over http or https", "provider_failed" },
        { "ftp frame", server.baseURL() + "/render/ftp-frame.html", deny, "provider_failed" },
        { "frame off loopback", server.baseURL() + "/render/remote-frame.html", deny, "provider_failed" },
        { "page leaving for about:blank", server.baseURL() + "/render/leave.html", deny, "provider_failed" },
    };
    std::vector<JSON> jobs;
    for (const Case& c : cases)
        jobs.push_back(job("/").with("url", c.url));
    std::vector<JSON> records = runAll(jobs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const JSON& error = records[i]["error"];
        EXPECT_EQ(error["code"].string(), cases[i].code) << cases[i].name << ": " << error["message"].string();
        if (!cases[i].message.empty()) {
            EXPECT_EQ(error["message"].string(), cases[i].message) << cases[i].name;
        }
        EXPECT_EQ(records[i]["screenshot"], JSON("")) << cases[i].name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out" / "t1.png"));
}

TEST_F(PageRender, FramesOfOrdinaryPagesDoNotFailTheRender)
{
    // about:blank, about:srcdoc, data: and blob: frames; and a file: frame, which WebKit itself
    // refuses to load into a web page before any navigation policy is asked.
    std::vector<JSON> records = runAll({ job("/render/frames.html").with("outDir", (folder / "frames").string()),
        job("/render/file-frame.html").with("outDir", (folder / "file").string()) });
    for (const JSON& record : records) {
        EXPECT_FALSE(record["error"].exists()) << record.encode();
        EXPECT_EQ(record["httpStatus"], JSON(200));
    }
}

TEST_F(PageRender, NotFoundIsACompleteRecordWithItsError)
{
    const std::string url = server.baseURL() + "/status/404/missing";
    JSON record = run(job("/").with("url", url));
    EXPECT_EQ(record["error"], (JSON { { "code", "http_404" }, { "message", "HTTP 404 loading " + url } }));
    EXPECT_EQ(record["httpStatus"], JSON(404));
    EXPECT_EQ(record["collected"]["fixture"], JSON("render-tests"));
    EXPECT_EQ(record["screenshot"], JSON(screenshot().string()));
    EXPECT_EQ(PNGImage(screenshot()).width(), 804);
}

TEST_F(PageRender, DialogsSignInAndDownloadsNeverWaitForAPerson)
{
    // Each would hold the render until its watchdog (navigation_timeout) if it waited for an
    // answer. Seven renders run at once here, so the watchdog is set to its longest, 120 s: only a
    // render that waits for a person reaches it.
    const std::string dialogNote = "The page opened a JavaScript dialog; it was answered at once without being shown (alert "
                                   "dismissed, confirm() false, prompt() null, leaving the page allowed).";
    const std::string download = "The address answered with a download, not a page.";
    struct Case {
        std::string name;
        std::string path;
        std::string errorCode; // empty: no error
        bool dialogNote;
    };
    const std::vector<Case> cases {
        { "dialogs before the load", "/render/dialogs-early.html", "", true },
        { "alert after the load, then confirm without end", "/render/dialogs-late.html", "", true },
        { "basic sign-in", "/auth/basic/reader/secret", "http_401", false },
        { "zip attachment", "/attachment/zip", "provider_failed", false },
        { "text attachment", "/attachment/txt", "provider_failed", false },
        { "page that starts a download", "/render/download-link.html", "", false },
        { "print after the load", "/render/print.html", "", false },
    };
    // Downloads would land here if any were saved.
    std::filesystem::path downloads = folder / "downloads";
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(downloads);
    std::ofstream(folder / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
    std::vector<std::future<JSON>> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        JSON given = job(cases[i].path).with("outDir", (folder / ("out-" + std::to_string(i))).string()).with("timeoutMs", 120000);
        runs.push_back(std::async(std::launch::async, [this, given, i, config = (folder / "config").string()] {
            return run(given, { "XDG_CONFIG_HOME=" + config }, "data-" + std::to_string(i));
        }));
    }
    std::vector<JSON> records;
    for (auto& done : runs)
        records.push_back(done.get());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const JSON& record = records[i];
        EXPECT_EQ(record["error"]["code"].string(), c.errorCode) << record["error"].encode();
        std::vector<std::string> notes = texts(record["fidelityNotes"]);
        EXPECT_EQ(contains(notes, dialogNote), c.dialogNote) << record["fidelityNotes"].encode();
        if (c.errorCode == "provider_failed") {
            EXPECT_EQ(record["error"]["message"].string(), download);
            EXPECT_EQ(record["screenshot"], JSON(""));
            continue;
        }
        std::filesystem::path shot = std::filesystem::canonical(folder.path()) / ("out-" + std::to_string(i)) / "t1.png";
        EXPECT_EQ(record["screenshot"], JSON(shot.string()));
        EXPECT_EQ(PNGImage(shot).height(), 1432);
    }
    // What the dialogs answered, as the pages' collector saw it: confirm() false, prompt() null,
    // and confirm() asked again and again after the load while the render went on.
    EXPECT_EQ(records[0]["collected"]["answers"], (JSON { { "confirm", false }, { "prompt", nullptr } }));
    EXPECT_EQ(records[1]["collected"]["answer"], JSON(false));
    EXPECT_GT(records[1]["collected"]["asked"].number(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(downloads));
}

TEST_F(PageRender, WaitsEndOrFailAsTheJobAsks)
{
    const JSON late = job("/render/late.html");
    struct Case {
        std::string name;
        JSON waitFor;
        std::string message; // empty: the render succeeds
        std::string code;
        JSON timeout = JSON(30000);
    };
    const Case cases[] = {
        // Quotes and a backslash reach the page's selector engine unchanged.
        { "selector that appears", JSON { { "selector", "p[data-words='a \"quoted\" \\\\ word']" }, { "network_idle", true }, { "ms", 100 } },
            "", "" },
        { "invalid selector", JSON { { "selector", "[" } }, "SyntaxError", "provider_failed" },
        { "pause too long", JSON { { "ms", 60001 } }, "wait_for.ms outside 0–60000", "provider_failed" },
        { "negative pause", JSON { { "ms", -1 } }, "wait_for.ms outside 0–60000", "provider_failed" },
        // The watchdog (the same limit, counted from the start) or the selector's own deadline.
        { "selector that never matches", JSON { { "selector", "#never" } }, "", "navigation_timeout", JSON(2500) },
    };
    std::vector<JSON> jobs;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        jobs.push_back(late.with("waitFor", cases[i].waitFor).with("timeoutMs", cases[i].timeout).with("outDir", (folder / ("out-" + std::to_string(i))).string()));
    std::vector<JSON> records = runAll(jobs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const JSON& error = records[i]["error"];
        if (cases[i].code.empty()) {
            EXPECT_FALSE(error.exists()) << cases[i].name << ": " << error.encode();
            std::vector<std::string> notes = texts(records[i]["fidelityNotes"]);
            EXPECT_FALSE(contains(notes, "Network idle did not settle within 10 seconds")) << cases[i].name;
            EXPECT_EQ(lastOf(notes), kWarmUpAtTop) << cases[i].name;
            continue;
        }
        EXPECT_EQ(error["code"].string(), cases[i].code) << cases[i].name << ": " << error["message"].string();
        EXPECT_NE(error["message"].string().find(cases[i].message), std::string::npos) << cases[i].name << ": " << error["message"].string();
    }
}

TEST_F(PageRender, NetworkIdleThatNeverSettlesIsANote)
{
    auto start = Clock::now();
    JSON record = run(job("/render/long-poll.html").with("waitFor", JSON { { "network_idle", true } }));
    long long elapsed = millisecondsSince(start);
    EXPECT_FALSE(record["error"].exists()) << record.encode();
    std::vector<std::string> notes = texts(record["fidelityNotes"]);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[notes.size() - 2], "Network idle did not settle within 10 seconds");
    EXPECT_EQ(lastOf(notes), kWarmUpAtTop);
    EXPECT_GE(elapsed, 10000);
}

TEST_F(PageRender, WarmUpStopsAtTheTwentyStepCap)
{
    JSON record = run(job("/render/tall.html"));
    EXPECT_EQ(lastOf(texts(record["fidelityNotes"])),
        "Capture warm-up: 20 viewport-height scroll steps at 80 ms, 20-step cap reached, returned to top and waited 300 ms.");
}

TEST_F(PageRender, CollectorAnswersOutOfThePagesReach)
{
    // The page defines its own LumoraCollector and replaces JSON.stringify.
    JSON record = run(job("/render/forged.html"));
    EXPECT_EQ(record["collected"], fixtureCollected(402, 716, server.baseURL() + "/render/forged.html"));
}

TEST_F(PageRender, TrackerReportsConsoleFailedRequestsAndBlockedAnalytics)
{
    const std::string base = server.baseURL();
    const std::string page = base + "/render/tracker.html";
    JSON record = run(job("/render/tracker.html").with("analyticsBlocklist", JSON::array({ "/beacon/" })));
    std::vector<JSON> console = record["console"].array();
    std::sort(console.begin(), console.end(), [](const JSON& a, const JSON& b) { return a["text"].string() < b["text"].string(); });
    EXPECT_EQ(JSON(console), JSON(JSON::Array {
                                 JSON { { "type", "exception" }, { "text", "Error: thrown words" }, { "url", page } },
                                 JSON { { "type", "error" }, { "text", "TypeError: boom" }, { "url", page } },
                                 JSON { { "type", "error" }, { "text", "plain words {\"n\":1}" }, { "url", page } },
                                 JSON { { "type", "exception" }, { "text", "rejected words" }, { "url", page } },
                             }));
    std::vector<JSON> failed = record["failedRequests"].array();
    std::sort(failed.begin(), failed.end(), [](const JSON& a, const JSON& b) { return a["url"].string() < b["url"].string(); });
    EXPECT_EQ(JSON(failed), JSON(JSON::Array {
                                JSON { { "url", base + "/missing-picture.png" }, { "resourceType", "image" }, { "errorText", "Resource failed to load" }, { "mainDocument", false } },
                                JSON { { "url", base + "/status/404/requested" }, { "resourceType", "xhr" }, { "status", 404 }, { "mainDocument", false } },
                                JSON { { "url", base + "/status/500/fetched" }, { "resourceType", "fetch" }, { "status", 500 }, { "mainDocument", false } },
                            }));
    // The blocked fetch (whose failure is not logged) and the blocked image.
    EXPECT_EQ(record["analyticsBlockedRequests"], JSON(2));
    EXPECT_FALSE(server.served("/beacon/"));
}

TEST_F(PageRender, DiagnosticsTraceTheRenderWithoutTakingTheFocus)
{
    XSession display;
    ASSERT_TRUE(display);
    ASSERT_TRUE(display.takeFocus());
    const JSON given = job("/render/short.html").with("waitFor", JSON { { "network_idle", true } });
    auto traced = std::async(std::launch::async, [&] {
        return render(given.encode(), { dataFolder("data"), "LUMORA_PROVIDER_DIAGNOSTICS=1" });
    });
    auto quiet = std::async(std::launch::async, [&] {
        return render(given.with("outDir", (folder / "quiet").string()).encode(), { dataFolder("quiet-data"), "LUMORA_PROVIDER_DIAGNOSTICS=true" });
    });
    // Other tests share the display, and a window they present without a window manager takes
    // the focus from this one. What must never hold it is any other window of this test's own
    // processes, the renders' included; a window that names no process counts as one of them.
    std::set<Window> taken;
    auto look = [&] {
        auto holder = display.focusHolder();
        if (holder.clientWindow && holder.window != display.focusWindow() && (holder.pid == 0 || startedByThisTest(holder.pid)))
            taken.insert(holder.window);
    };
    while (traced.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        look();
    look();
    EXPECT_EQ(taken, std::set<Window> {});

    RenderRun run = traced.get();
    ASSERT_EQ(run.result.exitCode, 0);
    std::vector<std::string> lines;
    std::istringstream err(run.result.err);
    for (std::string line; std::getline(err, line);) {
        // The libraries' own messages depend on the machine; they come as diagnostics too.
        if (line.starts_with("system-webkit: ") && !line.starts_with("system-webkit: library message"))
            lines.push_back(line.substr(15));
    }
    // The last line tells where the time went: the phases in order, then the PNG files encoded
    // beside them.
    ASSERT_FALSE(lines.empty());
    std::string timings = lines.back();
    lines.pop_back();
    EXPECT_TRUE(timings.starts_with("timings: toolkit ")) << timings;
    for (std::string_view phase : { " ms, load ", " ms, collector ", " ms, snapshot ", "; beside: png screenshot " })
        EXPECT_NE(timings.find(phase), std::string::npos) << phase << " in " << timings;
    EXPECT_EQ(lines, (std::vector<std::string> {
                         "visible render window frame {{12, 12}, {402, 716}}; alpha=0.01; key=false",
                         "navigation started",
                         "load event received",
                         "mobile layout configured",
                         "network-idle wait complete",
                         "warm-up complete: steps=0, bottom=true",
                         "shared collector complete",
                         "viewport snapshot complete",
                         "final render window frame {{12, 12}, {402, 716}}; visible=true; occlusionVisible=true; key=false; document=visible",
                         "snapshot window frame {{12, 12}, {402, 716}}; X server bounds {X = 24, Y = 24, Width = 804, Height = 1432}",
                     }));
    // Without diagnostics a render writes nothing at all to standard error: no line of its own,
    // no library's warning (a missing session or accessibility bus), nothing of WebKit's processes.
    RenderRun silent = quiet.get();
    EXPECT_EQ(silent.result.err, "");
    EXPECT_FALSE(JSON::decode(silent.result.out).value_or(JSON())["error"].exists()) << silent.result.out;
}

TEST_F(PageRender, OtherLoopbackHostsAreNotReached)
{
    // Another number of 127.0.0.0/8, and an address of this machine's own interfaces when it has
    // one: hosts off loopback that are still this machine. The page also names them behind a
    // loopback user part ("http://127.0.0.1:pw@host/").
    std::vector<std::string> hosts { "127.0.0.2" };
    if (auto address = machineAddress())
        hosts.push_back(*address);
    for (const auto& host : hosts) {
        FixtureServer other(host);
        ASSERT_TRUE(other.running()) << host;
        // The watchdog only has to tell a hung render on a loaded machine.
        JSON record = run(job("/offhost.html?port=" + std::to_string(other.port()) + "&host=" + host).with("timeoutMs", 120000));
        EXPECT_FALSE(record["error"].exists()) << record.encode();
        EXPECT_TRUE(other.requests().empty()) << host << ": " << other.requests().size();
    }
    if (hosts.size() == 1)
        GTEST_SKIP() << "this machine has no IPv4 address outside 127.0.0.0/8: only 127.0.0.2 stood for a host off loopback";
}

TEST_F(PageRender, TerminationDuringAPauseQuitsAndClosesTheWindow)
{
    XSession display;
    ASSERT_TRUE(display);
    RenderProcess process(writeJob(folder / "job.json", job("/render/short.html").with("waitFor", JSON { { "ms", 5000 } })), { dataFolder() });
    // The pause follows the layout at once.
    ASSERT_TRUE(process.waitForDiagnostic("mobile layout configured"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(display.windowsOf(process.renderer()), 1);
    ::kill(process.pid(), SIGTERM);
    EXPECT_EQ(process.readLine(std::chrono::milliseconds(5000)), failureLine("app_quit", "Lumora quit before the run finished"));
    EXPECT_EQ(process.wait(), 0);
    EXPECT_EQ(display.windowsOf(process.renderer()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "out" / "t1.png"));
}

TEST_F(PageRender, CollectorAndTrackerOutputsThatAreNotObjects)
{
    const std::string fixtures = std::string(LUMORA_FIXTURES_DIR) + "/collector/";
    struct Case {
        std::string name;
        std::string collector;
        std::string page;
        std::string message; // empty: the render succeeds
        std::string code;
    };
    const Case cases[] = {
        { "list", "array.js", "/render/short.html", "Shared collector returned invalid data", "provider_failed" },
        { "null", "null.js", "/render/short.html", "not a JSON object or array", "provider_failed" },
        { "named in a comment only", "comment.js", "/render/short.html", "LumoraCollector", "provider_failed" },
        // A promise is not waited for: its JSON form is an empty object.
        { "promise", "promise.js", "/render/short.html", "", "" },
        // A page that replaced the QC tracker's state: nothing of it is reported.
        { "tracker replaced", "collector.js", "/render/tracker-replaced.html", "", "" },
    };
    std::vector<std::future<RenderRun>> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string name = std::to_string(i);
        JSON given = job(cases[i].page).with("outDir", (folder / ("out-" + name)).string());
        runs.push_back(std::async(std::launch::async, render, given.encode(),
            std::vector<std::string> { dataFolder("data-" + name), "LUMORA_QC_COLLECTOR=" + fixtures + cases[i].collector }));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        RenderRun done = runs[i].get();
        JSON record = JSON::decode(done.result.out).value_or(JSON());
        const JSON& error = record["error"];
        if (cases[i].code.empty()) {
            EXPECT_FALSE(error.exists()) << cases[i].name << ": " << done.result.out;
            EXPECT_EQ(record["console"], JSON(JSON::Array {})) << cases[i].name;
            EXPECT_EQ(record["analyticsBlockedRequests"], JSON(0)) << cases[i].name;
            continue;
        }
        EXPECT_EQ(error["code"].string(), cases[i].code) << cases[i].name << ": " << error["message"].string();
        EXPECT_NE(error["message"].string().find(cases[i].message), std::string::npos) << cases[i].name << ": " << error["message"].string();
    }
}

TEST_F(PageRender, ViewportUnitsFollowTheBarsWhenCollapsed)
{
    // iPhone 17 collapsed: a 748-point frame whose small viewport (bars expanded) is 716.
    JSON given = withTarget(job("/render/units.html"), "toolbar", "collapsed");
    RenderRun done = render(given.encode(), { dataFolder(), "LUMORA_QC_COLLECTOR=" + std::string(LUMORA_FIXTURES_DIR) + "/collector/units.js" });
    JSON record = JSON::decode(done.result.out).value_or(JSON());
    EXPECT_EQ(record["collected"], (JSON { { "svh", 716 }, { "lvh", 748 }, { "dvh", 748 }, { "scrollY", 200 }, { "innerHeight", 748 } }))
        << done.result.out;
}

TEST_F(PageRender, LosingTheWebProcessDuringTheFirstLoadEndsTheRender)
{
    // The page waits 8 s for a script; its web process is killed while the render waits for it.
    RenderProcess process(writeJob(folder / "job.json", job("/render/slow-script.html")), { dataFolder() });
    // WebKit ends the whole program when a web process dies during its start-up handshake; one
    // that asked for the page's script is past it.
    for (auto start = Clock::now(); !server.served("/slow/8000/script.js") && millisecondsSince(start) < 120000;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(server.served("/slow/8000/script.js"));
    auto descends = [&](pid_t pid) {
        for (int depth = 0; pid > 1 && depth < 8; ++depth) {
            if (pid == process.renderer())
                return true;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            std::size_t close = line.rfind(')');
            if (close == std::string::npos)
                return false;
            std::istringstream rest(line.substr(close + 2));
            char state;
            rest >> state >> pid;
        }
        return false;
    };
    pid_t webProcess = 0;
    for (auto start = Clock::now(); !webProcess && millisecondsSince(start) < 10000;) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string command;
            std::getline(std::ifstream(entry.path() / "comm"), command);
            if (command.starts_with("WebKitWebProces") && descends(std::stoi(name)))
                webProcess = std::stoi(name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(webProcess, 0);
    ::kill(webProcess, SIGKILL);
    EXPECT_EQ(process.readLine(std::chrono::milliseconds(8000)), failureLine("provider_failed", "Web content process terminated"));
    EXPECT_EQ(process.wait(), 0);
}

namespace {

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}

TEST_F(PageRender, ChromeImageAndUnderlayOfASafariPhone)
{
    JSON record = run(job("/render/short.html", true));
    std::filesystem::path chrome = output("t1.native-chrome.png");
    std::filesystem::path underlay = output("t1.underlay.png");
    EXPECT_EQ(record["nativeChromeScreenshot"], JSON(chrome.string()));
    EXPECT_EQ(record["chromeUnderlayScreenshot"], JSON(underlay.string()));
    EXPECT_NE(record.encode().find("\\/t1.native-chrome.png"), std::string::npos) << "paths are written with escaped slashes";
    EXPECT_EQ(lastOf(texts(record["fidelityNotes"])), "Browser bars are drawn by Lumora. Translucent toolbar bars approximate Safari without live "
                                                     "backdrop blur. The keyboard diffuses actual page pixels; its blur is an approximation "
                                                     "fitted to Safari captures. No browser download is required.");
    for (const auto& path : { screenshot(), chrome, underlay })
        EXPECT_EQ(modeOf(path), 0600u) << path;
    EXPECT_EQ(PNGImage(screenshot()).height(), 1432);
    PNGImage underlayImage(underlay);
    EXPECT_EQ(underlayImage.width(), 804);
    EXPECT_EQ(underlayImage.height(), 1748);
    PNGImage image(chrome);
    ASSERT_EQ(image.width(), 804);
    ASSERT_EQ(image.height(), 1748);
    EXPECT_EQ(image.at(2, 2).alpha, 0) << "outside the rounded corner";
    RGBA page = image.at(400, 800);
    EXPECT_NEAR(page.red, 0x33, 2);
    EXPECT_NEAR(page.green, 0x66, 2);
    EXPECT_NEAR(page.blue, 0x99, 2);
    expectColour(image, 402, 60, { 0, 0, 0, 255 });
}

TEST_F(PageRender, ChromeOfOtherBrowsersAndTheChromeFlag)
{
    const JSON drawn = job("/render/short.html", true);
    struct Case {
        std::string name;
        JSON job;
        int width; // 0: no chrome image
        int height;
    };
    const std::vector<Case> cases {
        { "android", onDevice(drawn, "pixel-9", "chrome-android"), 720, 1616 },
        { "desktop-safari", onDevice(drawn, "mb-air-13", "safari-desktop"), 2940, 1912 },
        { "chrome-no", drawn.with("chrome", "no"), 804, 1748 },
        { "chrome-false", drawn.with("chrome", false), 0, 0 },
    };
    std::vector<JSON> jobs;
    for (const Case& c : cases)
        jobs.push_back(c.job.with("outDir", (folder / c.name).string()));
    std::vector<JSON> records = runAll(jobs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::filesystem::path out = std::filesystem::canonical(folder.path()) / c.name;
        bool safariPhone = c.name == "chrome-no";
        EXPECT_EQ(std::filesystem::exists(out / "t1.underlay.png"), safariPhone);
        EXPECT_EQ(records[i]["chromeUnderlayScreenshot"].exists(), safariPhone);
        EXPECT_EQ(records[i]["nativeChromeScreenshot"].exists(), c.width != 0);
        std::vector<std::string> notes = texts(records[i]["fidelityNotes"]);
        EXPECT_EQ(!notes.empty() && notes.back().starts_with("Browser bars are drawn by Lumora."), c.width != 0);
        if (c.width == 0) {
            EXPECT_EQ(std::filesystem::directory_iterator(out)->path().filename(), "t1.png");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
            continue;
        }
        PNGImage image(out / "t1.native-chrome.png");
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
    }
}

TEST_F(PageRender, FullPageNoteComesAfterTheBrowserBarsNote)
{
    JSON record = run(job("/render/short.html", true).with("fullPage", true));
    EXPECT_EQ(record["fullPageUnavailable"], JSON(true));
    EXPECT_EQ(record["viewportScreenshot"], record["screenshot"]);
    std::vector<std::string> notes = texts(record["fidelityNotes"]);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(lastOf(notes), "Full-page capture is not available on system-webkit; the viewport screenshot is attached.");
    EXPECT_TRUE(notes[notes.size() - 2].starts_with("Browser bars are drawn by Lumora."));
}

TEST_F(PageRender, SymbolicLinksAtTheChromeFilesAreRefused)
{
    struct Case {
        std::string name;
        std::string link;
        std::string message;
        bool underlayWritten;
    };
    const Case cases[] = {
        { "chrome", "t1.native-chrome.png", "Chrome destination cannot be a symlink", true },
        { "underlay", "t1.underlay.png", "Underlay destination cannot be a symlink", false },
    };
    std::vector<JSON> jobs;
    for (const Case& c : cases) {
        std::filesystem::create_directories(folder / c.name);
        std::filesystem::create_symlink(folder / "elsewhere.png", folder / c.name / c.link);
        jobs.push_back(job("/render/short.html", true).with("outDir", (folder / c.name).string()));
    }
    std::vector<JSON> records = runAll(jobs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(records[i]["error"]["message"], JSON(c.message));
        EXPECT_EQ(records[i]["error"]["code"], JSON("provider_failed"));
        EXPECT_EQ(std::filesystem::is_regular_file(folder / c.name / "t1.underlay.png"), c.underlayWritten);
        EXPECT_FALSE(std::filesystem::exists(folder / c.name / "t1.png"));
        EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.png"));
    }
}

TEST_F(PageRender, ChromeOfAnSVGDocumentWithoutThemeColourAndTheSystemTheme)
{
    const JSON drawn = job("/render/short.html", true);
    std::vector<JSON> jobs {
        onDevice(job("/render/theme.svg", true), "pixel-9", "chrome-android").with("outDir", (folder / "svg").string()),
        withTarget(drawn, "theme", "light").with("outDir", (folder / "light").string()),
        withTarget(drawn, "theme", "system").with("outDir", (folder / "system").string()),
    };
    std::vector<JSON> records = runAll(jobs);
    // The page asks for a red theme colour but has no body to resolve it in: the render still
    // succeeds, with the chrome drawn without it.
    EXPECT_FALSE(records[0]["error"].exists()) << records[0].encode();
    EXPECT_TRUE(records[0]["nativeChromeScreenshot"].exists());
    ASSERT_TRUE(records[1]["nativeChromeScreenshot"].exists());
    ASSERT_TRUE(records[2]["nativeChromeScreenshot"].exists());
    auto bytes = [](const JSON& path) {
        std::ifstream in(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(records[2]["nativeChromeScreenshot"]), bytes(records[1]["nativeChromeScreenshot"]));
}


TEST_F(PageRender, EdgeColoursOfTheCollectorFillTheBandsAroundTheViewport)
{
    struct Case {
        std::string name;
        std::string edges; // the collector's "edgeColors"
        RGBA top;
        RGBA bottom;
    };
    const Case cases[] = {
        { "bottom", R"j({"bottom":"rgb(255, 0, 0)"})j", { 255, 0, 0, 255 }, { 255, 0, 0, 255 } },
        // Only the functional forms that a page's computed style gives are read.
        { "hex", R"j({"bottom":"#ff0000"})j", { 255, 255, 255, 255 }, { 255, 255, 255, 255 } },
        { "null", R"j({"bottom":null})j", { 255, 255, 255, 255 }, { 255, 255, 255, 255 } },
        // A translucent top colour blends over the bottom colour beneath it (128, 0, 128), and the
        // status bar, filled with the top colour too, blends once more over that.
        { "translucent", R"j({"bottom":"rgb(0, 0, 255)","top":"rgba(255, 0, 0, 0.5)"})j", { 192, 0, 64, 255 }, { 0, 0, 255, 255 } },
    };
    std::vector<JSON> jobs;
    for (const Case& c : cases) {
        std::string query;
        for (char ch : R"({"edgeColors":)" + c.edges + "}") {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(ch));
            query += escaped;
        }
        jobs.push_back(job("/render/edges.html", true).with("url", server.baseURL() + "/render/edges.html?" + query).with("outDir", (folder / c.name).string()));
    }
    std::vector<JSON> records = runAll(jobs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(records[i]["nativeChromeScreenshot"].isString()) << records[i].encode();
        PNGImage image(std::filesystem::path(records[i]["nativeChromeScreenshot"].string()));
        // Between the status bar's text and the page, and between the page and the toolbar.
        for (auto [x, y, want] : { std::tuple { 40, 110, c.top }, { 402, 1568, c.bottom } }) {
            RGBA got = image.at(x, y);
            EXPECT_NEAR(got.red, want.red, 2) << x << "," << y;
            EXPECT_NEAR(got.green, want.green, 2) << x << "," << y;
            EXPECT_NEAR(got.blue, want.blue, 2) << x << "," << y;
            EXPECT_EQ(got.alpha, 255) << x << "," << y;
        }
    }
}
