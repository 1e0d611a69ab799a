/*
 * Coordinates a board of linked panes and keeps them together in scroll position and address.
 * Members are keyed by pane id and carry a generation token that must match for unregistering.
 * Scrolling: input() makes a pane the leader, frames are queued one at a time and flushed into
 * sequenced "scroll" messages, and each flush puts every other member under an echo guard.
 * receive() drops duplicates and out-of-order messages per receiver and sender. Navigation:
 * navigationIntent() opens a lease, a committed navigation() under the lease broadcasts "navigate"
 * and turns the other panes into followers with pending deadlines, and tickNavigation() expires
 * leases and pending navigations. It should run by nextNavigationDeadline().
 */
#include "core/linking/LinkBus.h"

#include "core/base/URLComponents.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumora {

namespace {

double clampProgress(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

void lowercaseASCII(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

}

// Membership and addresses.

UUID LinkBus::registerPane(const UUID& pane, std::string url)
{
    // The first pane registered with an http(s) address sets the board's canonical URL and becomes
    // its navigation leader. Panes with other addresses join without setting it.
    if (m_canonicalURL.empty() && validURL(url)) {
        m_canonicalURL = url;
        m_navigationLeader = pane;
    }
    Member fresh;
    fresh.url = std::move(url);
    fresh.generation = UUID::random();
    UUID generation = fresh.generation;
    // Registering an id that is already a member replaces all of its state and issues a new
    // generation. After that, an unregister carrying the old generation does nothing.
    m_members.insert_or_assign(pane, std::move(fresh));
    return generation;
}

void LinkBus::unregister(const UUID& pane, const UUID& generation)
{
    auto it = m_members.find(pane);
    if (it == m_members.end() || it->second.generation != generation)
        return;
    m_members.erase(it);
    // The scroll leader and any queued frame from the departing pane are cleared. The canonical
    // URL is kept.
    if (m_leader == pane) {
        m_leader.reset();
        m_movingLeader.reset();
    }
    if (m_queued && m_queued->sender == pane)
        m_queued.reset();
}

bool LinkBus::validURL(std::string_view url)
{
    auto components = URLComponents::parse(url);
    if (!components || !components->scheme || !components->host)
        return false;
    return (*components->scheme == "http" || *components->scheme == "https") && !components->host->empty();
}

std::string LinkBus::normalized(std::string_view url)
{
    auto components = URLComponents::parse(url);
    if (!components)
        return std::string(url);
    components->fragment.reset();
    while (components->path.ends_with('/'))
        components->path.pop_back();
    // Scheme and host name the same resource whatever their letter case; comparing them as
    // written would take "https://Example.com" and "https://example.com" for a redirect.
    if (components->scheme)
        lowercaseASCII(*components->scheme);
    if (components->host)
        lowercaseASCII(*components->host);
    // If the components cannot be written back out, the original text is used, so the comparison
    // falls back to the raw address.
    return components->string().value_or(std::string(url));
}

bool LinkBus::sameAddress(std::string_view a, std::string_view b)
{
    return normalized(a) == normalized(b);
}

LinkBus::Member* LinkBus::member(const UUID& pane)
{
    auto it = m_members.find(pane);
    return it == m_members.end() ? nullptr : &it->second;
}

const LinkBus::Member* LinkBus::member(const UUID& pane) const
{
    auto it = m_members.find(pane);
    return it == m_members.end() ? nullptr : &it->second;
}

std::int64_t LinkBus::nextSequence(const UUID& sender)
{
    // The first number issued per sender is 1. receive() treats an unseen sender as having last
    // sent 0, so that first message is accepted.
    return ++m_sequence[sender];
}

// Leadership and scroll frames.

void LinkBus::input(const UUID& pane, double at)
{
    // Switching to a different leader ends any ongoing movement. Clearing m_settleDelivered lets
    // the new gesture send its own settle frame.
    if (!isMember(pane) || !std::isfinite(at))
        return;
    if (m_leader != pane)
        m_movingLeader.reset();
    m_leader = pane;
    m_inputAt = at;
    m_settleDelivered = false;
}

bool LinkBus::maySend(const UUID& pane, double at) const
{
    if (!std::isfinite(at) || m_leader != pane || at < m_inputAt)
        return false;
    // Frames pass for inputWindowMilliseconds after input, inclusive; with input at 1000 and a
    // window of W, a frame at 1000 + W still passes. While the leader is marked as moving, the
    // window no longer limits frames.
    return m_movingLeader == pane || at - m_inputAt <= inputWindowMilliseconds;
}

bool LinkBus::scrollActivity(const UUID& pane, double at)
{
    // Once a settle frame has gone out, movement cannot restart until the next input().
    if (!maySend(pane, at) || m_settleDelivered)
        return false;
    m_movingLeader = pane;
    return true;
}

bool LinkBus::setScrollActivity(const UUID& pane, bool moving, double at)
{
    if (m_leader != pane || !isMember(pane) || !std::isfinite(at) || at < m_inputAt)
        return false;
    if (moving)
        return scrollActivity(pane, at);
    // Stopping only clears the moving mark; later frames are again limited to the input window.
    m_movingLeader.reset();
    return true;
}

bool LinkBus::frameGuardPasses(const UUID& pane, double x, double y, double at) const
{
    return isMember(pane) && std::isfinite(x) && std::isfinite(y) && std::isfinite(at);
}

bool LinkBus::mayQueue(const UUID& pane, double at, bool settle) const
{
    // A settle frame needs only leadership, a time at or after the input, and no settle sent yet.
    // It is exempt from both the input window and the echo guard.
    if (settle)
        return m_leader == pane && at >= m_inputAt && !m_settleDelivered;
    const Member* sender = member(pane);
    // An ordinary frame is also held back while the sender is still under the echo guard from a
    // frame it recently received.
    return maySend(pane, at) && sender && at >= sender->guardUntil;
}

bool LinkBus::replacementAllowed(const UUID& pane, bool settle) const
{
    // A queued settle frame is the end of a gesture; an ordinary frame must not push it out.
    return !(m_queued && m_queued->settle && m_queued->sender == pane && !settle);
}

bool LinkBus::queueScroll(const UUID& pane, double x, double y, double at, bool settle)
{
    if (!frameGuardPasses(pane, x, y, at) || !mayQueue(pane, at, settle) || !replacementAllowed(pane, settle))
        return false;
    // Only one frame is held at a time: a newer frame from any pane replaces the queued one, with
    // progress clamped to 0…1.
    m_queued = QueuedFrame { pane, clampProgress(x), clampProgress(y), settle };
    return true;
}

std::optional<LinkMessage> LinkBus::flushFrame(double at)
{
    if (!m_queued)
        return std::nullopt;
    QueuedFrame frame = *m_queued;
    // The frame is taken out before any checks, so a frame refused at flush time is dropped rather
    // than kept.
    m_queued.reset();
    if (!std::isfinite(at))
        return std::nullopt;

    const Member* sender = member(frame.sender);
    if (frame.settle) {
        if (m_leader != frame.sender || !sender || m_settleDelivered || at < m_inputAt)
            return std::nullopt;
    } else {
        // Checks run again at the flush time, because the leader, the window or the guard may have
        // changed since the frame was queued.
        if (!maySend(frame.sender, at) || !sender || sender->guardUntil > at)
            return std::nullopt;
    }

    m_progressX = frame.x;
    m_progressY = frame.y;
    if (frame.settle) {
        m_movingLeader.reset();
        m_settleDelivered = true;
    }
    // Every member except the sender is guarded for echoGuardMilliseconds, so scrolls they make in
    // reaction to this message are refused by mayQueue.
    for (auto& [id, other] : m_members) {
        if (id != frame.sender)
            other.guardUntil = at + echoGuardMilliseconds;
    }

    LinkMessage message;
    message.type = "scroll";
    message.from = frame.sender;
    message.seq = nextSequence(frame.sender);
    message.progressX = frame.x;
    message.progressY = frame.y;
    message.ts = at;
    if (frame.settle)
        message.settle = true;
    return message;
}

std::optional<LinkMessage> LinkBus::settle(const UUID& pane, double x, double y, double at)
{
    if (!frameGuardPasses(pane, x, y, at) || !mayQueue(pane, at, true))
        return std::nullopt;
    // Writes the frame straight into the queue without checking replacementAllowed, since a settle
    // frame may always replace what is there. It is then flushed at the same time.
    m_queued = QueuedFrame { pane, clampProgress(x), clampProgress(y), true };
    return flushFrame(at);
}

std::optional<LinkMessage> LinkBus::scroll(const UUID& pane, double x, double y, double at, bool settle)
{
    if (!queueScroll(pane, x, y, at, settle))
        return std::nullopt;
    return flushFrame(at);
}

bool LinkBus::receive(const LinkMessage& message, const UUID& receiver, std::string_view currentURL, double at)
{
    // A non-finite time would leave the receiver guarded for ever (or never); such a call is
    // ignored like every other call with one.
    if (message.from == receiver || !std::isfinite(at))
        return false;
    // The dedupe key joins the receiver and sender ids as strings. Sequence numbers must rise per
    // sender for each receiver; replays and older messages return false.
    std::string key = receiver.string() + message.from.string();
    auto seen = m_seen.find(key);
    std::int64_t last = seen == m_seen.end() ? 0 : seen->second;
    if (message.seq <= last)
        return false;
    m_seen[key] = message.seq;

    if (message.type == "navigate")
        return !sameAddress(currentURL, message.url.value_or(std::string()));
    if (message.type == "scroll") {
        // A received scroll guards the receiver for echoGuardMilliseconds, so the scroll it
        // applies is not sent back. Other message types, such as "reload", simply return true.
        if (Member* target = member(receiver))
            target->guardUntil = at + echoGuardMilliseconds;
    }
    return true;
}

// Linked navigation.

void LinkBus::navigationIntent(const UUID& pane, double at)
{
    // A new intent clears following, so a follower that acts itself becomes a candidate leader.
    // Any earlier sync error is also discarded.
    Member* p = member(pane);
    if (!p || !std::isfinite(at))
        return;
    p->leaseDeadline = at + leaseMilliseconds;
    p->expiredNavigation = false;
    p->following = false;
    p->syncError.reset();
    if (p->navigationPending)
        p->pendingDeadline = at + pendingMilliseconds;
}

bool LinkBus::mayNavigate(const UUID& pane, double at) const
{
    const Member* p = member(pane);
    return p && p->leaseDeadline && std::isfinite(at) && at < *p->leaseDeadline && !p->following;
}

void LinkBus::navigationStarted(const UUID& pane, std::string_view url, double at)
{
    // A non-finite start time would give a pending deadline that never (or always) passes.
    if (!isMember(pane) || !validURL(url) || !std::isfinite(at))
        return;
    // Expiries are processed first, so a lease that has already run out cannot supply the pending
    // deadline set below.
    tickNavigation(at);
    Member& p = m_members.at(pane);
    p.navigationPending = true;
    p.pendingDeadline = p.leaseDeadline.value_or(at + pendingMilliseconds);
}

bool LinkBus::tickNavigation(double at)
{
    bool expired = false;
    // The ids are copied first, and each member is looked up again by id during the expiry loop.
    std::vector<UUID> ids;
    ids.reserve(m_members.size());
    for (auto& entry : m_members)
        ids.push_back(entry.first);

    for (const UUID& id : ids) {
        Member* m = member(id);
        if (!m)
            continue;
        if (m->leaseDeadline && at >= *m->leaseDeadline) {
            m->leaseDeadline.reset();
            m->expiredNavigation = true;
            expired = true;
            // A leader whose lease expires mid-navigation marks every member, itself included, as
            // out of sync with the lease-expired reason.
            if (m->navigationPending && !m->following) {
                for (auto& [otherID, other] : m_members) {
                    other.notInSync = true;
                    other.syncError = std::string(reasonLeaseExpired);
                }
            }
        }
        if (m->pendingDeadline && at >= *m->pendingDeadline) {
            m->pendingDeadline.reset();
            m->navigationPending = false;
            m->notInSync = true;
            // A timeout keeps any reason already set, such as lease-expired, instead of
            // overwriting it.
            if (!m->syncError)
                m->syncError = std::string(reasonTimedOut);
            expired = true;
        }
    }
    return expired;
}

std::optional<double> LinkBus::nextNavigationDeadline() const
{
    std::optional<double> earliest;
    auto consider = [&](const std::optional<double>& deadline) {
        if (deadline && (!earliest || *deadline < *earliest))
            earliest = deadline;
    };
    // Returns the earliest lease or pending deadline over all members, or nothing when none is
    // open. This is the next time at which tickNavigation() would change state.
    for (auto& [id, m] : m_members) {
        consider(m.leaseDeadline);
        consider(m.pendingDeadline);
    }
    return earliest;
}

std::optional<LinkMessage> LinkBus::navigation(const UUID& pane, std::string_view url, bool mainFrame, bool committed, double at)
{
    if (!mainFrame || !committed || !isMember(pane) || !validURL(url))
        return std::nullopt;
    // Expiry runs before the lease check, so a commit arriving after its lease deadline takes the
    // lease-expired branch below.
    tickNavigation(at);

    bool leased = mayNavigate(pane, at);
    Member& p = m_members.at(pane);
    bool wasFollowing = p.following;
    bool leaseHadExpired = p.expiredNavigation;

    p.url = std::string(url);
    p.navigationPending = false;
    p.leaseDeadline.reset();
    p.pendingDeadline.reset();
    p.following = false;
    p.expiredNavigation = false;

    std::string address = normalized(url);
    // Any pane that commits an address other than the canonical one is first marked redirected.
    // The branches below may then clear that mark.
    bool diverged = !m_canonicalURL.empty() && address != normalized(m_canonicalURL);
    p.notInSync = diverged;
    if (diverged)
        p.syncError = std::string(reasonRedirected);
    else
        p.syncError.reset();

    // A follower arriving at its target sends nothing; only its sync state, set above, records the
    // result.
    if (wasFollowing)
        return std::nullopt;

    if (leaseHadExpired) {
        // The board moves to where the late leader landed, but the others are not dragged
        // along: their own navigations were already written off when the lease ran out.
        m_canonicalURL = std::string(url);
        m_navigationLeader = pane;
        p.notInSync = false;
        p.syncError.reset();
        for (auto& [id, other] : m_members) {
            if (id == pane)
                continue;
            other.navigationPending = false;
            other.pendingDeadline.reset();
            if (normalized(other.url) == address) {
                other.notInSync = false;
                other.syncError.reset();
            } else {
                other.notInSync = true;
                other.syncError = std::string(reasonLeaseExpired);
            }
        }
        return std::nullopt;
    }

    // A commit without a lease, such as a page-driven navigation, updates only this pane's own
    // state and sends no message.
    if (!leased)
        return std::nullopt;

    p.notInSync = false;
    p.syncError.reset();
    // Reaching the canonical address again broadcasts nothing.
    if (address == normalized(m_canonicalURL))
        return std::nullopt;

    m_canonicalURL = std::string(url);
    m_navigationLeader = pane;
    for (auto& [id, other] : m_members) {
        // Members already at the new address, the sender included, are in sync. Every other member
        // becomes a follower with a pending deadline and loses any lease of its own.
        if (normalized(other.url) == address) {
            other.notInSync = false;
            other.syncError.reset();
        } else if (id != pane) {
            other.navigationPending = true;
            other.notInSync = false;
            other.pendingDeadline = at + pendingMilliseconds;
            other.following = true;
            other.leaseDeadline.reset();
            other.syncError.reset();
        }
    }

    LinkMessage message;
    message.type = "navigate";
    message.from = pane;
    message.seq = nextSequence(pane);
    message.url = std::string(url);
    return message;
}

void LinkBus::navigationFailed(const UUID& pane)
{
    Member* p = member(pane);
    if (!p)
        return;
    // Only a failing leader, one holding a lease and not following, cancels the other members'
    // pending navigations. The others are then marked as left behind by a failed leader.
    bool wasLeading = p->leaseDeadline.has_value() && !p->following;
    p->leaseDeadline.reset();
    p->pendingDeadline.reset();
    p->following = false;
    p->expiredNavigation = false;
    p->navigationPending = false;
    p->notInSync = true;
    p->syncError = std::string(reasonLoadFailed);
    if (!wasLeading)
        return;
    for (auto& [id, other] : m_members) {
        if (id == pane)
            continue;
        other.notInSync = true;
        other.syncError = std::string(reasonLeaderFailed);
        other.navigationPending = false;
        other.pendingDeadline.reset();
    }
}

std::optional<LinkMessage> LinkBus::reload(const UUID& pane, double at)
{
    // Reload is gated by the same rule as scroll frames: the pane must be the scroll leader within
    // its input window or while moving.
    if (!maySend(pane, at))
        return std::nullopt;
    LinkMessage message;
    message.type = "reload";
    message.from = pane;
    message.seq = nextSequence(pane);
    return message;
}

std::optional<LinkMessage> LinkBus::sync(const UUID& pane, double at)
{
    // A non-finite time would give a pending deadline that never (or always) passes.
    Member* p = member(pane);
    if (m_canonicalURL.empty() || !m_navigationLeader || !p || !std::isfinite(at))
        return std::nullopt;
    // A pane that is in sync and already at the canonical address gets no message.
    if (!p->notInSync && sameAddress(p->url, m_canonicalURL))
        return std::nullopt;
    p->navigationPending = true;
    p->pendingDeadline = at + pendingMilliseconds;
    p->following = true;
    p->leaseDeadline.reset();
    p->notInSync = false;
    p->syncError.reset();
    p->expiredNavigation = false;

    LinkMessage message;
    message.type = "navigate";
    // The message is attributed to the navigation leader and takes the leader's next sequence
    // number, so receivers check it against that sender's sequence.
    message.from = *m_navigationLeader;
    message.seq = nextSequence(*m_navigationLeader);
    message.url = m_canonicalURL;
    return message;
}

}
