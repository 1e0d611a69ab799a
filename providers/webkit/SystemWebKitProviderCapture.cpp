// Renderer: from the first load to the viewport snapshot. The page is laid out at the width a
// mobile browser would give it, waited for as the job asks, scrolled through once so that lazy
// content loads, put at the scroll position of the toolbar state, measured by the shared collector
// and photographed at 2 pixels per point; the render window must then still be on a screen,
// shown, and without the keyboard focus.
#include "providers/webkit/SystemWebKitProvider.h"

#include "providers/text/SnapshotPNG.h"
#include "web/ViewSnapshot.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// Negative once the deadline has passed, so callers treat any value at or below 0 as expired.
double millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::duration<double, std::milli>(deadline - std::chrono::steady_clock::now()).count();
}

// Clamping to [-1 ms, 1e9 ms] means a negative limit gives a deadline already passed by 1 ms: the
// network-idle wait then ends at its first check with its note, and a selector wait fails with the
// timeout at once.
std::chrono::steady_clock::time_point deadlineAfter(double milliseconds)
{
    // A limit beyond any render's life is as good as none, and keeps the clock's arithmetic in range.
    double bounded = std::clamp(milliseconds, -1.0, 1.0e9);
    return std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double, std::milli>(bounded));
}

// Only a JSON boolean true counts; a script answering "true" as a string, 1 or null reads as
// false.
bool isTrue(const JSON& value)
{
    return value.isBool() && value.boolean();
}

// round(x), halves away from zero, as a pixel count; 0 when it is not one.
int pixels(double length)
{
    // For example 2 × 390.25 = 780.5 rounds to 781, while 0.4, NaN or 250000 all give 0.
    double rounded = std::round(length);
    return std::isfinite(rounded) && rounded >= 1 && rounded <= 100000 ? static_cast<int>(rounded) : 0;
}

}

// The load time is measured from the renderer's creation, so it also covers set-up before
// navigation.
void Renderer::loadEventReceived()
{
    providerDiagnostic("load event received");
    m_phases.mark("load");
    m_state->loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    // A non-string answer, such as null for a page without a viewport meta, is passed on as no
    // meta at all.
    evaluate(RenderSteps::viewportMetaScript, std::nullopt, [](Renderer& self, ScriptResult meta) {
        if (!meta) {
            self.fail(std::move(meta.error()));
            return;
        }
        self.configureLayout(meta->isString() ? std::optional<std::string>(meta->string()) : std::nullopt);
    });
}

// Only mobile renders compute a layout here; desktop renders apply whatever `state.layout` already
// holds and skip the unit emulation.
void Renderer::configureLayout(const std::optional<std::string>& meta)
{
    RenderState& state = *m_state;
    bool collapsed = state.job.target["toolbar"].string() == "collapsed";
    if (state.job.mobile) {
        // The pane is adapted before the frame is read, so a meta asking for cover changes the
        // geometry used below.
        state.resolved = state.resolved.adaptingViewportFit(meta && RenderSteps::asksForCover(*meta));
        // A collapsed toolbar shows the large viewport; any other toolbar value uses the current
        // one, while the small viewport's height is always the fourth layout member.
        Viewport frame = collapsed ? state.resolved.large() : state.resolved.current();
        std::optional<std::string_view> content;
        if (meta)
            content = *meta;
        // The fallback width from the pane's behaviour is used when the meta is missing or gives
        // no width.
        double fallback = state.resolved.behaviour()["viewportMeta"]["noMetaLayoutWidth"].number();
        state.layout = { frame.w, frame.h, PageBridge::mobileLayoutWidth(content, frame.w, fallback), state.resolved.small().h };
    }
    // The window gets its layout before the emulation script runs, so the page's units match the
    // window's size.
    state.window->setLayout(state.layout);
    if (!state.job.mobile) {
        layoutConfigured();
        return;
    }
    // No viewport insets in WebKitGTK: the page's viewport units are emulated instead.
    PageBridge::Values zero { { "top", 0.0 }, { "right", 0.0 }, { "bottom", 0.0 }, { "left", 0.0 } };
    evaluate(PageBridge::emulationCall(zero, state.layout.units()), std::nullopt, [](Renderer& self, ScriptResult applied) {
        if (!applied) {
            self.fail(std::move(applied.error()));
            return;
        }
        self.layoutConfigured();
    });
}

// The notes are assigned, not appended: everything the record reports starts from this point.
void Renderer::layoutConfigured()
{
    providerDiagnostic("mobile layout configured");
    m_phases.mark("layout");
    RenderState& state = *m_state;
    state.notes = RenderSteps::initialNotes(state.job.blockAnalytics, state.job.mobile, state.layout.layoutWidth);
    state.waits = RenderSteps::waits(state.job.job);
    // The network-idle wait, when asked for, runs before the selector wait and with its own
    // deadline.
    if (state.waits.networkIdle) {
        state.deadline = deadlineAfter(RenderSteps::networkIdleLimitMilliseconds);
        waitForNetworkIdle();
        return;
    }
    waitForSelector();
}

void Renderer::waitForNetworkIdle()
{
    // Reaching the deadline is not an error here: the render goes on, and the network-idle note
    // records that the wait ran out.
    if (millisecondsUntil(m_state->deadline) <= 0) {
        m_state->notes.emplace_back(RenderSteps::networkIdleNote);
        providerDiagnostic("network-idle wait complete");
        waitForSelector();
        return;
    }
    evaluate(RenderSteps::networkIdleScript, std::nullopt, [](Renderer& self, ScriptResult idle) {
        if (!idle) {
            self.fail(std::move(idle.error()));
            return;
        }
        if (isTrue(*idle)) {
            providerDiagnostic("network-idle wait complete");
            self.waitForSelector();
            return;
        }
        // Anything but true polls again after the poll interval until idle or the deadline.
        self.after(RenderSteps::pollMilliseconds, [](Renderer& self) { self.waitForNetworkIdle(); });
    });
}

void Renderer::waitForSelector()
{
    RenderState& state = *m_state;
    if (!state.waits.selector) {
        pause();
        return;
    }
    // The deadline field is reused: the network-idle deadline is over by now, and the selector
    // gets its own limit.
    state.deadline = deadlineAfter(state.waits.selectorTimeoutMilliseconds);
    std::string script = RenderSteps::selectorScript(*state.waits.selector);
    // One poll: true ends the wait, anything else waits 50 ms and looks again until the deadline.
    struct Poll {
        // A static function, since the poll must call itself again from its continuations; each
        // closure keeps its own copy of the script, because this call's locals are gone by then.
        static void run(Renderer& self, std::string script)
        {
            if (millisecondsUntil(self.m_state->deadline) <= 0) {
                // Unlike the network-idle wait, a selector that never matches ends the render with
                // a navigation timeout.
                self.fail(ProviderFailure { std::string(RenderSteps::selectorTimeoutMessage), std::string(ProviderFailure::navigationTimeout) });
                return;
            }
            self.evaluate(script, std::nullopt, [script](Renderer& self, ScriptResult matched) {
                if (!matched) {
                    self.fail(std::move(matched.error()));
                    return;
                }
                if (isTrue(*matched)) {
                    self.pause();
                    return;
                }
                self.after(RenderSteps::pollMilliseconds, [script](Renderer& self) { run(self, script); });
            });
        }
    };
    Poll::run(*this, std::move(script));
}

// Absent and 0 skip the pause; a negative value or one above the maximum fails the render rather
// than being clamped.
void Renderer::pause()
{
    const auto& milliseconds = m_state->waits.milliseconds;
    if (!milliseconds || *milliseconds == 0) {
        warmUpStep();
        return;
    }
    if (*milliseconds < 0 || *milliseconds > RenderSteps::maxPauseMilliseconds) {
        fail(ProviderFailure { std::string(RenderSteps::pauseRangeMessage), std::string(ProviderFailure::providerFailed) });
        return;
    }
    after(static_cast<unsigned>(*milliseconds), [](Renderer& self) { self.warmUpStep(); });
}

// Each step scrolls once; a true answer means another step may follow after a short wait.
void Renderer::warmUpStep()
{
    evaluate(RenderSteps::warmUpStepScript, std::nullopt, [](Renderer& self, ScriptResult stepped) {
        if (!stepped) {
            self.fail(std::move(stepped.error()));
            return;
        }
        // Anything but true ends the warm-up at once and reports the bottom as reached.
        if (!isTrue(*stepped)) {
            self.warmUpEnded(true);
            return;
        }
        self.after(RenderSteps::warmUpStepMilliseconds, [](Renderer& self) {
            // The counter rises after each successful step, so with a limit of 3 at most 3 step
            // scripts run before the bottom is checked by script instead.
            if (++self.m_state->warmUpSteps < RenderSteps::warmUpStepLimit) {
                self.warmUpStep();
                return;
            }
            self.evaluate(RenderSteps::bottomReachedScript, std::nullopt, [](Renderer& self, ScriptResult bottom) {
                if (!bottom) {
                    self.fail(std::move(bottom.error()));
                    return;
                }
                self.warmUpEnded(isTrue(*bottom));
            });
        });
    });
}

// The page goes back to the top and settles before the toolbar scroll, so the later snapshot
// starts from the top of the page.
void Renderer::warmUpEnded(bool bottomReached)
{
    evaluate(RenderSteps::returnToTopScript, std::nullopt, [bottomReached](Renderer& self, ScriptResult returned) {
        if (!returned) {
            self.fail(std::move(returned.error()));
            return;
        }
        self.after(RenderSteps::warmUpSettleMilliseconds, [bottomReached](Renderer& self) {
            int steps = self.m_state->warmUpSteps;
            providerDiagnostic("warm-up complete: steps=" + std::to_string(steps) + ", bottom=" + RenderSteps::flag(bottomReached));
            self.m_phases.mark("waits and warm-up");
            self.m_state->notes.push_back(RenderSteps::warmUpNote(steps, bottomReached));
            self.scrollForToolbar();
        });
    });
}

// Collapsed is read again from the job's target, the same test the layout used.
void Renderer::scrollForToolbar()
{
    bool collapsed = m_state->job.target["toolbar"].string() == "collapsed";
    evaluate(RenderSteps::toolbarScrollScript(collapsed), std::nullopt, [](Renderer& self, ScriptResult scrolled) {
        if (!scrolled) {
            self.fail(std::move(scrolled.error()));
            return;
        }
        self.runCollector();
    });
}

void Renderer::runCollector()
{
    // In a world of its own, where the page cannot replace what the collector calls.
    evaluate(RenderSteps::collectorRunScript(m_state->job.collectorScript), RenderSteps::collectorWorld, [](Renderer& self, ScriptResult output) {
        if (!output) {
            self.fail(std::move(output.error()));
            return;
        }
        // A non-string answer becomes "null", which decodes but then fails the top-level check
        // below as a JSON error.
        std::string text = output->isString() ? output->string() : "null";
        providerDiagnostic("shared collector complete");
        auto parsed = JSON::decode(text);
        if (!parsed) {
            self.fail(parsed.error());
            return;
        }
        // The reader takes objects and arrays only at the top.
        if (!parsed->isObject() && !parsed->isArray()) {
            self.fail(JSONError { 0, "the collector's output is not a JSON object or array" });
            return;
        }
        // A top-level array is valid JSON but not a collector result, so it fails with the
        // invalid-output message instead.
        if (!parsed->isObject()) {
            self.fail(ProviderFailure { std::string(invalidCollectorOutputMessage), std::string(ProviderFailure::providerFailed) });
            return;
        }
        RenderState& state = *self.m_state;
        state.collected = std::move(*parsed);
        // The note is added only when the helper finds a fractional height to report against the
        // layout height.
        if (auto note = RenderSteps::fractionalHeightNote(state.layout.layoutHeight(), state.collected))
            state.notes.push_back(std::move(*note));
        self.readTracker();
    });
}

void Renderer::readTracker()
{
    evaluate(RenderSteps::trackerReadScript, std::nullopt, [](Renderer& self, ScriptResult read) {
        if (!read) {
            self.fail(std::move(read.error()));
            return;
        }
        // A non-string answer reads as an empty object; malformed text fails the render, and valid
        // JSON that is not an object is replaced by an empty object.
        auto parsed = JSON::decode(read->isString() ? read->string() : "{}");
        if (!parsed) {
            self.fail(parsed.error());
            return;
        }
        self.m_state->tracker = parsed->isObject() ? std::move(*parsed) : JSON::emptyObject();
        self.m_phases.mark("collector");
        self.takeSnapshot();
    });
}

void Renderer::takeSnapshot()
{
    double width = m_state->layout.frameWidth;
    // The snapshot completes asynchronously, so the callback locks a weak pointer and returns if
    // the renderer is gone or the render has already ended.
    std::weak_ptr<Renderer> weak = weak_from_this();
    snapshotSurface(m_state->webView.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, width, captureScale, [weak](ViewSnapshotResult image) {
        auto self = weak.lock();
        if (!self || !self->running())
            return;
        if (!image) {
            std::string message = image.error().message.empty() ? std::string(snapshotFailedMessage) : image.error().message;
            self->fail(ProviderFailure { std::move(message), std::string(ProviderFailure::providerFailed) });
            return;
        }
        const RenderSteps::Layout& layout = self->m_state->layout;
        // The bitmap is checked against the frame at 2 pixels per point, e.g. a 390 × 844 frame
        // must give 780 × 1688 pixels; a frame that rounds to 0 passes 0.
        auto bitmap = SnapshotPNG::bitmap(image->get(), pixels(captureScale * layout.frameWidth), pixels(captureScale * layout.frameHeight));
        if (!bitmap) {
            self->fail(ProviderFailure { std::string(SnapshotPNG::describe(bitmap.error())), std::string(ProviderFailure::providerFailed) });
            return;
        }
        // The surface is kept for the output phase's chrome images, while its PNG is encoded on
        // another thread.
        self->m_state->viewport = *bitmap;
        // Its PNG is made beside the window checks and the chrome; the output phase waits for it.
        self->encode(*bitmap, "png screenshot", [](Renderer& self, Expected<std::string, std::string> png) {
            self.m_state->png = std::move(png);
        });
        providerDiagnostic("viewport snapshot complete");
        self->m_phases.mark("snapshot");
        self->checkWindow();
    });
}

// The window is checked after the snapshot, so a window hidden or focused during capture still
// fails the render.
void Renderer::checkWindow()
{
    evaluate(RenderSteps::visibilityScript, std::nullopt, [](Renderer& self, ScriptResult visibility) {
        // Only reported here: a failed read is "unknown".
        std::string document = visibility && visibility->isString() ? visibility->string() : "unknown";
        RenderWindow& window = *self.m_state->window;
        RenderWindow::Frame frame = window.frame();
        bool visible = window.isVisible();
        bool key = window.isKey();
        providerDiagnostic("final render window frame " + RenderSteps::rectangle(frame.x, frame.y, frame.width, frame.height)
            + "; visible=" + RenderSteps::flag(visible) + "; occlusionVisible=" + RenderSteps::flag(window.isMapped())
            + "; key=" + RenderSteps::flag(key) + "; document=" + document);
        // The mapped state is only logged; the render fails when the window is off every screen,
        // not visible, or holds the keyboard focus.
        if (!window.isOnAScreen() || !visible || key) {
            self.fail(ProviderFailure { std::string(hiddenWindowMessage), std::string(ProviderFailure::providerFailed) });
            return;
        }
        self.checkDocumentVisible();
    });
}

}
