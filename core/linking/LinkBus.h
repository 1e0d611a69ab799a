#pragma once

// The linked scrolling and navigation of one board.
//
// A plain value with no timers, threads or I/O. The board's owner feeds it each pane's events
// with the time (milliseconds of ToolbarMachine::nowMilliseconds) and delivers the LinkMessages
// it returns to the other linked panes, each of which asks `receive` whether to apply it.
//
// Scrolling: only the pane that received the last user input leads. It may send frames for
// 1000 ms after that input, or for as long as it keeps reporting scroll activity; each input
// yields at most one settle frame; every frame sent keeps the other members from sending their
// own ordinary frames for 150 ms, so that a pane being driven does not echo the motion back.
//
// Navigation: a pane that the user is about to navigate gets a lease of 15000 ms. A main-frame
// commit inside the lease to a new address becomes the board's address and is spread to the
// others; any other commit elsewhere leaves the pane marked out of sync with a reason, until a
// later commit or a resynchronisation. Deadlines act only when the owner calls tickNavigation
// at (or after) nextNavigationDeadline.

#include "core/base/UUID.h"
#include "core/linking/LinkMessage.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

class LinkBus {
public:
    static constexpr double inputWindowMilliseconds = 1000;
    static constexpr double echoGuardMilliseconds = 150;
    static constexpr double leaseMilliseconds = 15000;
    static constexpr double pendingMilliseconds = 15000;

    // Why a pane shows something other than the board's address.
    static constexpr std::string_view reasonRedirected = "redirected";
    static constexpr std::string_view reasonLoadFailed = "load failed";
    static constexpr std::string_view reasonLeaderFailed = "leader navigation failed";
    static constexpr std::string_view reasonLeaseExpired = "navigation lease expired";
    static constexpr std::string_view reasonTimedOut = "navigation timed out";

    struct Member {
        std::string url;                               // the pane's last known address
        double guardUntil = -std::numeric_limits<double>::infinity(); // no own frames before this
        bool navigationPending = false;                // a navigation started and has not committed
        bool notInSync = false;                        // the pane shows another page than the board
        std::optional<std::string> syncError;          // why it is out of sync
        std::optional<double> leaseDeadline;           // end of the pane's navigation lease
        std::optional<double> pendingDeadline;         // the pending navigation must commit by then
        bool following = false;                        // loading an address it was told to follow
        bool expiredNavigation = false;                // its lease ran out before it committed
        UUID generation;                               // identifies this registration

        bool operator==(const Member&) const = default;
    };

    // The one scroll frame waiting to be flushed.
    struct QueuedFrame {
        UUID sender;
        double x = 0;
        double y = 0;
        bool settle = false;
        bool operator==(const QueuedFrame&) const = default;
    };

    // Membership and addresses.

    // Adds the pane (or replaces its member) with a fresh member and returns the new generation.
    // The first valid address registered becomes the board's address.
    UUID registerPane(const UUID& pane, std::string url);
    // Removes the pane only when `generation` is that of its current registration, so that a
    // late removal of an older registration cannot remove a newer one.
    void unregister(const UUID& pane, const UUID& generation);

    // An "http" or "https" address (scheme compared case-sensitively) with a host.
    static bool validURL(std::string_view url);
    // The form in which addresses are compared: without the fragment and trailing "/" of the
    // path, with scheme and host in lower case (they are case-insensitive in a URL); anything
    // that does not parse as a URL comes back unchanged.
    static std::string normalized(std::string_view url);

    // Leadership and scroll frames.

    // The user interacted with the pane by hand: it becomes the scroll leader.
    void input(const UUID& pane, double at);
    bool maySend(const UUID& pane, double at) const;
    // The leader's scrolling is still under way; keeps it sending beyond the input window.
    bool scrollActivity(const UUID& pane, double at);
    bool setScrollActivity(const UUID& pane, bool moving, double at);
    // Offers a scroll position (progress 0...1) for the next frame.
    bool queueScroll(const UUID& pane, double x, double y, double at, bool settle = false);
    // The queued frame as a "scroll" message, or nothing; the queue is empty afterwards.
    std::optional<LinkMessage> flushFrame(double at);
    // The leader's gesture ended at (x, y): one settle frame, flushed at once.
    std::optional<LinkMessage> settle(const UUID& pane, double x, double y, double at);
    // queueScroll and flushFrame in one step.
    std::optional<LinkMessage> scroll(const UUID& pane, double x, double y, double at, bool settle = false);
    // Whether `receiver`, now at `currentURL`, is to apply the message.
    bool receive(const LinkMessage& message, const UUID& receiver, std::string_view currentURL, double at);

    // Linked navigation.

    void navigationIntent(const UUID& pane, double at);
    bool mayNavigate(const UUID& pane, double at) const;
    void navigationStarted(const UUID& pane, std::string_view url, double at);
    std::optional<LinkMessage> navigation(const UUID& pane, std::string_view url, bool mainFrame, bool committed, double at);
    bool tickNavigation(double at);
    std::optional<double> nextNavigationDeadline() const;
    void navigationFailed(const UUID& pane);
    std::optional<LinkMessage> reload(const UUID& pane, double at);
    std::optional<LinkMessage> sync(const UUID& pane, double at);

    // What the owner reads.
    const std::map<UUID, Member>& members() const { return m_members; }
    // A member's fields, for the owner to read and write; nullptr for a pane that is not one.
    Member* member(const UUID& pane);
    const Member* member(const UUID& pane) const;
    const std::optional<UUID>& leader() const { return m_leader; }
    const std::string& canonicalURL() const { return m_canonicalURL; }
    double progressX() const { return m_progressX; }
    double progressY() const { return m_progressY; }

    // The bus's own bookkeeping, readable for inspection.
    double inputAt() const { return m_inputAt; }
    const std::map<UUID, std::int64_t>& sequence() const { return m_sequence; }
    const std::map<std::string, std::int64_t>& seen() const { return m_seen; }
    const std::optional<QueuedFrame>& queued() const { return m_queued; }
    const std::optional<UUID>& movingLeader() const { return m_movingLeader; }
    bool settleDelivered() const { return m_settleDelivered; }
    const std::optional<UUID>& navigationLeader() const { return m_navigationLeader; }

private:
    bool isMember(const UUID& pane) const { return m_members.contains(pane); }
    bool frameGuardPasses(const UUID& pane, double x, double y, double at) const;
    bool mayQueue(const UUID& pane, double at, bool settle) const;
    bool replacementAllowed(const UUID& pane, bool settle) const;
    std::int64_t nextSequence(const UUID& sender);
    static bool sameAddress(std::string_view a, std::string_view b);

    std::map<UUID, Member> m_members;
    std::optional<UUID> m_leader;
    std::string m_canonicalURL;
    double m_progressX = 0;
    double m_progressY = 0;
    double m_inputAt = -std::numeric_limits<double>::infinity();
    std::map<UUID, std::int64_t> m_sequence;
    std::map<std::string, std::int64_t> m_seen;
    std::optional<QueuedFrame> m_queued;
    std::optional<UUID> m_movingLeader;
    bool m_settleDelivered = false;
    std::optional<UUID> m_navigationLeader;
};

}
