// lumora-core linkbus replay FILE: feeds recorded calls into one LinkBus and prints what each
// returns, so that scenarios of linked scrolling and navigation can be kept as golden files.
//
// Panes are named in the replay by any text ("A", "B"); each new name stands for the UUID
// 00000000-0000-0000-0000-00000000000N, N counting names in order of first use (a name that is
// itself a UUID stands for that UUID). Registrations are named "G1", "G2"… in order, since their
// generations are random; `unregister` takes such a name.
//
// Calls (times "at" and coordinates may be "NaN", "Infinity", "-Infinity"):
//   register {pane, url}                  unregister {pane, generation}
//   validURL {url}                        normalized {url}
//   input / maySend / scrollActivity {pane, at}          setScrollActivity {pane, moving, at}
//   queueScroll / scroll {pane, x, y, at, settle?}       settle {pane, x, y, at}
//   flushFrame {at}
//   receive {message: "last" | {...}, in, currentURL?, at}   ("last": the last message returned)
//   navigationIntent / mayNavigate / reload / sync {pane, at}
//   navigationStarted {pane, url, at}     navigation {pane, url, mainFrame?, committed?, at}
//   tickNavigation {at}                   nextNavigationDeadline {}
//   navigationFailed {pane}
//   member {pane}                         state {}      (the bus's fields)
//   decode {value}                        (a LinkMessage from JSON: the message or "error")

#include "core/linking/LinkBus.h"
#include "tools/lumora-core/Command.h"
#include "tools/lumora-core/Replay.h"

#include <charconv>
#include <map>

namespace lumora::cli {

namespace {

constexpr std::string_view usage = "linkbus replay FILE   feed recorded calls (JSON lines) into a link bus, one result line each";

// Drives one LinkBus from replay calls: handle dispatches on the call's name, turns the names used
// in the file into UUIDs and generation labels through the maps below, and remembers the last
// message a call returned so that "receive" can send it back as "last".
class LinkBusReplay {
public:
    // Each call answers with {"result": value}, except "decode", which answers {"error": text}
    // when decoding fails; an unknown name is passed to call.fail and gets an empty object.
    JSON::Object handle(ReplayCall& call)
    {
        std::string name = call.name();
        if (name == "register") {
            UUID pane = paneArgument(call);
            UUID generation = m_bus.registerPane(pane, call.string("url"));
            // Labels are numbered from the size of the label table: the first registration is
            // "G1", the second "G2". Both maps are written, so a label can be found from its
            // generation and a generation from its label.
            std::string label = generationLabel(m_generationLabels.size() + 1);
            m_generationLabels[generation] = label;
            m_generations[label] = generation;
            return result(label);
        }
        if (name == "unregister") {
            UUID pane = paneArgument(call);
            // The generation is looked up as a label first, then as literal UUID text; anything
            // else fails the call.
            std::string label = call.string("generation");
            auto generation = m_generations.find(label);
            if (generation != m_generations.end())
                m_bus.unregister(pane, generation->second);
            else if (auto id = UUID::parse(label))
                m_bus.unregister(pane, *id);
            else
                call.fail("unknown generation \"" + label + "\"");
            return result(nullptr);
        }
        if (name == "validURL")
            return result(LinkBus::validURL(call.string("url")));
        if (name == "normalized")
            return result(LinkBus::normalized(call.string("url")));

        if (name == "input") {
            m_bus.input(paneArgument(call), call.number("at"));
            return result(nullptr);
        }
        if (name == "maySend")
            return result(m_bus.maySend(paneArgument(call), call.number("at")));
        if (name == "scrollActivity")
            return result(m_bus.scrollActivity(paneArgument(call), call.number("at")));
        if (name == "setScrollActivity") {
            UUID pane = paneArgument(call);
            return result(m_bus.setScrollActivity(pane, call.boolean("moving"), call.number("at")));
        }
        // The three scroll calls share their argument reading. "settle" ignores the optional
        // settle flag, and queueScroll returns its own value rather than a message, so it never
        // changes m_last.
        if (name == "queueScroll" || name == "scroll" || name == "settle") {
            UUID pane = paneArgument(call);
            double x = call.number("x");
            double y = call.number("y");
            double at = call.number("at");
            if (name == "settle")
                return messageResult(m_bus.settle(pane, x, y, at));
            bool settle = call.boolean("settle", false);
            if (name == "queueScroll")
                return result(m_bus.queueScroll(pane, x, y, at, settle));
            return messageResult(m_bus.scroll(pane, x, y, at, settle));
        }
        if (name == "flushFrame")
            return messageResult(m_bus.flushFrame(call.number("at")));
        if (name == "receive")
            return receive(call);

        if (name == "navigationIntent") {
            m_bus.navigationIntent(paneArgument(call), call.number("at"));
            return result(nullptr);
        }
        if (name == "mayNavigate")
            return result(m_bus.mayNavigate(paneArgument(call), call.number("at")));
        if (name == "navigationStarted") {
            UUID pane = paneArgument(call);
            m_bus.navigationStarted(pane, call.string("url"), call.number("at"));
            return result(nullptr);
        }
        if (name == "navigation") {
            UUID pane = paneArgument(call);
            std::string url = call.string("url");
            // mainFrame and committed both default to true when the call leaves them out.
            bool mainFrame = call.boolean("mainFrame", true);
            bool committed = call.boolean("committed", true);
            return messageResult(m_bus.navigation(pane, url, mainFrame, committed, call.number("at")));
        }
        if (name == "tickNavigation")
            return result(m_bus.tickNavigation(call.number("at")));
        if (name == "nextNavigationDeadline")
            return result(replayNumber(m_bus.nextNavigationDeadline()));
        if (name == "navigationFailed") {
            m_bus.navigationFailed(paneArgument(call));
            return result(nullptr);
        }
        if (name == "reload")
            return messageResult(m_bus.reload(paneArgument(call), call.number("at")));
        if (name == "sync")
            return messageResult(m_bus.sync(paneArgument(call), call.number("at")));

        if (name == "member") {
            const LinkBus::Member* member = m_bus.member(paneArgument(call));
            return result(member ? memberJSON(*member) : JSON());
        }
        if (name == "state")
            return result(stateJSON());
        if (name == "decode") {
            auto message = LinkMessage::fromJSON(call.value("value"));
            // A decode failure answers with an "error" object instead of failing the call, so a
            // replay can record a rejected message as its expected output.
            if (!message)
                return { { "error", message.error().message } };
            return result(message->json());
        }

        call.fail("unknown call");
        return {};
    }

private:
    static JSON::Object result(JSON value) { return { { "result", std::move(value) } }; }

    // Only a message that is present replaces m_last; an empty result leaves the earlier message
    // to be used as "last".
    JSON::Object messageResult(std::optional<LinkMessage> message)
    {
        if (!message)
            return result(nullptr);
        m_last = message;
        return result(message->json());
    }

    // Twenty-four characters are enough for the decimal digits of any size_t, so to_chars cannot
    // run out of room.
    static std::string generationLabel(std::size_t index)
    {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
        return "G" + std::string(digits, end);
    }

    // Text that parses as a UUID is used as it stands and never enters m_panes. Any other new name
    // gets the next number, written big-endian into the last 8 bytes: the third name gives
    // bytes[15] = 3, and the 256th gives bytes[14] = 1, bytes[15] = 0.
    UUID paneNamed(const std::string& name)
    {
        if (auto id = UUID::parse(name))
            return *id;
        auto it = m_panes.find(name);
        if (it != m_panes.end())
            return it->second;
        UUID::Bytes bytes {};
        std::size_t index = m_panes.size() + 1;
        for (std::size_t i = 0; i < 8; ++i)
            bytes[15 - i] = static_cast<std::uint8_t>(index >> (8 * i));
        return m_panes[name] = UUID(bytes);
    }

    UUID paneArgument(ReplayCall& call, std::string_view key = "pane")
    {
        return paneNamed(call.string(key));
    }

    // "last" resends the remembered message. Otherwise a non-UUID "from" is rewritten to the UUID
    // of that pane name before decoding. The receiver, current URL and time are read even when the
    // message failed, and then an empty object is returned.
    JSON::Object receive(ReplayCall& call)
    {
        const JSON& given = call.value("message");
        std::optional<LinkMessage> message;
        if (given.string() == "last") {
            if (!m_last)
                call.fail("no message has been returned yet");
            message = m_last;
        } else {
            // The sender may be named like any pane.
            JSON value = given;
            if (given["from"].isString() && !UUID::parse(given["from"].string()))
                value = given.with("from", paneNamed(given["from"].string()).string());
            auto decoded = LinkMessage::fromJSON(value);
            if (!decoded)
                call.fail("message: " + decoded.error().message);
            else
                message = *decoded;
        }
        UUID receiver = paneArgument(call, "in");
        // A missing currentURL is passed to the bus as an empty string.
        std::string currentURL = call.optionalString("currentURL").value_or("");
        double at = call.number("at");
        if (!message)
            return {};
        return result(m_bus.receive(*message, receiver, currentURL, at));
    }

    static JSON optionalText(const std::optional<std::string>& text)
    {
        return text ? JSON(*text) : JSON();
    }

    static JSON optionalID(const std::optional<UUID>& id)
    {
        return id ? JSON(id->string()) : JSON();
    }

    // Shows a member's generation by its replay label when it was registered through this replay,
    // and otherwise as UUID text, so that golden files stay stable across random generations.
    JSON memberJSON(const LinkBus::Member& member) const
    {
        auto label = m_generationLabels.find(member.generation);
        return JSON {
            { "url", member.url },
            { "guardUntil", replayNumber(member.guardUntil) },
            { "navigationPending", member.navigationPending },
            { "notInSync", member.notInSync },
            { "syncError", optionalText(member.syncError) },
            { "leaseDeadline", replayNumber(member.leaseDeadline) },
            { "pendingDeadline", replayNumber(member.pendingDeadline) },
            { "following", member.following },
            { "expiredNavigation", member.expiredNavigation },
            { "generation", label != m_generationLabels.end() ? label->second : member.generation.string() },
        };
    }

    // Turns the bus's fields into one JSON object. Members and sequence numbers are keyed by UUID
    // text, and "queued" is null when no frame is waiting.
    JSON stateJSON() const
    {
        JSON::Object members;
        for (auto& [id, member] : m_bus.members())
            members.emplace_back(id.string(), memberJSON(member));
        JSON::Object sequence;
        for (auto& [id, value] : m_bus.sequence())
            sequence.emplace_back(id.string(), value);
        JSON::Object seen;
        for (auto& [key, value] : m_bus.seen())
            seen.emplace_back(key, value);
        JSON queued;
        if (auto& frame = m_bus.queued()) {
            queued = JSON {
                { "sender", frame->sender.string() },
                { "x", replayNumber(frame->x) },
                { "y", replayNumber(frame->y) },
                { "settle", frame->settle },
            };
        }
        return JSON {
            { "members", JSON(std::move(members)) },
            { "leader", optionalID(m_bus.leader()) },
            { "canonicalURL", m_bus.canonicalURL() },
            { "progressX", replayNumber(m_bus.progressX()) },
            { "progressY", replayNumber(m_bus.progressY()) },
            { "inputAt", replayNumber(m_bus.inputAt()) },
            { "sequence", JSON(std::move(sequence)) },
            { "seen", JSON(std::move(seen)) },
            { "queued", queued },
            { "movingLeader", optionalID(m_bus.movingLeader()) },
            { "settleDelivered", m_bus.settleDelivered() },
            { "navigationLeader", optionalID(m_bus.navigationLeader()) },
        };
    }

    // The one bus every call in a replay file acts on, so its state carries from line to line.
    LinkBus m_bus;
    // Replay pane names mapped to their numbered UUIDs; its size gives the next number.
    std::map<std::string, UUID> m_panes;
    // Generation UUIDs mapped to "G" labels, used when reporting member state.
    std::map<UUID, std::string> m_generationLabels;
    // "G" labels mapped back to generations, used by unregister.
    std::map<std::string, UUID> m_generations;
    // The last message returned by a message-producing call, resent by receive {"message":
    // "last"}.
    std::optional<LinkMessage> m_last;
};

int run(Context& context)
{
    LinkBusReplay replay;
    // A fresh replay is made for each run, so pane numbers and generation labels always start from
    // 1 in every file.
    return runReplay(context, usage, [&](ReplayCall& call) { return replay.handle(call); });
}

}

}

LUMORA_COMMAND_GROUP("linkbus", lumora::cli::usage, lumora::cli::run)
