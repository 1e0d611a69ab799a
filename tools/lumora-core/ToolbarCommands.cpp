// lumora-core toolbar replay FILE: feeds recorded calls into one ToolbarMachine and prints, for
// each, what it returned and the machine's fields afterwards, so that toolbar scenarios can be
// kept as golden files.
//
// Calls (times "at" and numbers may be "NaN", "Infinity", "-Infinity"):
//   new {config}                          (first; config: smallHeight, largeHeight, mode?,
//                                          standalone?, keyboardOpen?, expandOn?, standaloneHeight?)
//   tick {at}                             request {state, at}
//   scroll {x, y, contentHeight, clientHeight, userInitiated?, at}
//   expand {reason, at}                   setMode {mode, at}
//   setKeyboard {open, at}                configure {config, at}
//   viewportResized {offset: {x, y}, at}  repositioned {offset: {x, y}}
//   target {}                             stateFromRawValue {raw}
//   machine {}                            (every field, the configuration included)

#include "core/linking/ToolbarMachine.h"
#include "tools/lumora-core/Command.h"
#include "tools/lumora-core/Replay.h"

namespace lumora::cli {

namespace {

constexpr std::string_view usage = "toolbar replay FILE   feed recorded calls (JSON lines) into a toolbar machine, one result line each";

using State = ToolbarMachine::State;

JSON stateJSON(State state)
{
    return ToolbarMachine::rawValue(state);
}

class ToolbarReplay {
public:
    JSON::Object handle(ReplayCall& call)
    {
        std::string name = call.name();
        if (name == "new") {
            auto config = configArgument(call, "config");
            if (config)
                m_machine.emplace(std::move(*config));
            return { { "machine", m_machine ? machineJSON(true) : JSON() } };
        }
        if (name == "stateFromRawValue") {
            auto state = ToolbarMachine::stateFromRawValue(call.string("raw"));
            return { { "result", state ? stateJSON(*state) : JSON() } };
        }
        if (!m_machine) {
            call.fail("no machine yet: the first call must be \"new\"");
            return {};
        }
        ToolbarMachine& machine = *m_machine;

        JSON result;
        bool withConfig = false;
        if (name == "tick") {
            result = machine.tick(call.number("at"));
        } else if (name == "request") {
            auto state = ToolbarMachine::stateFromRawValue(call.string("state"));
            double at = call.number("at");
            if (!state)
                call.fail("\"state\" must be \"expanded\", \"collapsed\" or \"none\"");
            else
                result = machine.request(*state, at);
        } else if (name == "scroll") {
            double x = call.number("x");
            double y = call.number("y");
            double contentHeight = call.number("contentHeight");
            double clientHeight = call.number("clientHeight");
            bool userInitiated = call.boolean("userInitiated", true);
            result = machine.scroll(x, y, contentHeight, clientHeight, userInitiated, call.number("at"));
        } else if (name == "expand") {
            std::string reason = call.string("reason");
            result = machine.expand(reason, call.number("at"));
        } else if (name == "setMode") {
            std::string mode = call.string("mode");
            result = machine.setMode(std::move(mode), call.number("at"));
            withConfig = true;
        } else if (name == "setKeyboard") {
            bool open = call.boolean("open");
            result = machine.setKeyboard(open, call.number("at"));
            withConfig = true;
        } else if (name == "configure") {
            auto config = configArgument(call, "config");
            double at = call.number("at");
            if (config)
                result = machine.configure(std::move(*config), at);
            withConfig = true;
        } else if (name == "viewportResized") {
            auto offset = offsetArgument(call);
            machine.viewportResized(offset, call.number("at"));
        } else if (name == "repositioned") {
            machine.repositioned(offsetArgument(call));
        } else if (name == "target") {
            result = stateJSON(machine.target());
        } else if (name == "machine") {
            withConfig = true;
        } else {
            call.fail("unknown call");
            return {};
        }
        return { { "result", result }, { "machine", machineJSON(withConfig) } };
    }

private:
    static std::optional<ToolbarMachine::Config> configArgument(ReplayCall& call, std::string_view key)
    {
        const JSON& given = call.value(key);
        ReplayCall fields(given);
        double smallHeight = fields.number("smallHeight");
        double largeHeight = fields.number("largeHeight");
        ToolbarMachine::Config config(smallHeight, largeHeight);
        config.mode = fields.optionalString("mode").value_or("auto");
        config.standalone = fields.boolean("standalone", false);
        config.keyboardOpen = fields.boolean("keyboardOpen", false);
        config.standaloneHeight = fields.optionalNumber("standaloneHeight");
        for (const JSON& entry : given["expandOn"].array()) {
            if (!entry.isString())
                fields.fail("\"expandOn\" must be a list of strings");
            config.expandOn.push_back(entry.string());
        }
        if (fields.failed()) {
            call.fail(std::string(key) + ": " + fields.error());
            return std::nullopt;
        }
        return config;
    }

    static ToolbarMachine::Offset offsetArgument(ReplayCall& call)
    {
        ReplayCall fields(call.value("offset"));
        ToolbarMachine::Offset offset { fields.number("x"), fields.number("y") };
        if (fields.failed())
            call.fail("offset: " + fields.error());
        return offset;
    }

    JSON machineJSON(bool withConfig) const
    {
        const ToolbarMachine& machine = *m_machine;
        JSON pending;
        if (auto& transition = machine.pending()) {
            pending = JSON {
                { "from", stateJSON(transition->from) },
                { "to", stateJSON(transition->to) },
                { "commitAt", replayNumber(transition->commitAt) },
            };
        }
        JSON::Object fields {
            { "state", stateJSON(machine.state()) },
            { "pending", pending },
            { "accumulated", replayNumber(machine.accumulated()) },
            { "guardUntil", replayNumber(machine.guardUntil()) },
            { "offset", JSON { { "x", replayNumber(machine.offset().x) }, { "y", replayNumber(machine.offset().y) } } },
            { "direction", machine.direction() },
        };
        if (withConfig) {
            const auto& config = machine.config();
            JSON::Array expandOn;
            for (auto& reason : config.expandOn)
                expandOn.emplace_back(reason);
            fields.emplace_back("config", JSON {
                { "smallHeight", replayNumber(config.smallHeight) },
                { "largeHeight", replayNumber(config.largeHeight) },
                { "standaloneHeight", replayNumber(config.standaloneHeight) },
                { "mode", config.mode },
                { "standalone", config.standalone },
                { "keyboardOpen", config.keyboardOpen },
                { "expandOn", JSON(std::move(expandOn)) },
            });
        }
        return JSON(std::move(fields));
    }

    std::optional<ToolbarMachine> m_machine;
};

int run(Context& context)
{
    ToolbarReplay replay;
    return runReplay(context, usage, [&](ReplayCall& call) { return replay.handle(call); });
}

}

}

LUMORA_COMMAND_GROUP("toolbar", lumora::cli::usage, lumora::cli::run)
