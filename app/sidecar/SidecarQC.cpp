// QC runs: preparing Run QC for a board window, the run of its panes one target after another,
// each board's report kept apart by the router, and the latest capture opened as a board.
#include "app/sidecar/Sidecar.h"

#include "core/base/LocalPages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

namespace lumora {

// A picture a run wrote: a regular file (not a link) whose real path lies in the data folder's
// runs folder and that begins as a PNG or JPEG image. Anything else a report names is not shown,
// opened or put into a pane.
static bool isRunPicture(const std::string& path, const std::filesystem::path& dataFolder)
{
    struct stat info {};
    // lstat examines the path itself, so a link fails the regular-file test even if it points at a
    // picture.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char resolved[PATH_MAX];
    char runs[PATH_MAX];
    // Both paths are made real, so ".." parts and links in folders are resolved. A missing runs
    // folder rejects everything.
    if (!::realpath(path.c_str(), resolved) || !::realpath((dataFolder / "runs").c_str(), runs))
        return false;
    // The trailing slash keeps a sibling such as "runs2/a.png" from passing as inside "runs".
    std::string inside = std::string(runs) + "/";
    if (std::string_view(resolved).substr(0, inside.size()) != inside)
        return false;
    // The file is opened by its resolved path, with O_NOFOLLOW refusing a link that appeared since
    // the check above.
    int fd = ::open(resolved, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::array<unsigned char, 8> head {};
    // At most eight bytes are read; a shorter file cannot pass the PNG test.
    ssize_t got = ::read(fd, head.data(), head.size());
    ::close(fd);
    constexpr std::array<unsigned char, 8> png { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    // PNG needs all eight bytes equal to the `png` signature, while the JPEG test needs only the
    // first three bytes.
    bool isPNG = got == 8 && head == png;
    bool isJPEG = got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    return isPNG || isJPEG;
}

bool Sidecar::isRunPicture(const std::string& path) const
{
    return lumora::isRunPicture(path, m_folder);
}

// MARK: Options

void Sidecar::selectQCDevice(const std::string& device)
{
    m_qcDevice.set(device);
    // Without a library the browser is kept as it was; with one it is re-chosen from the catalogue
    // for the new device.
    if (m_library)
        m_qcBrowser.set(QCRun::browserAfterChoosing(m_library->catalogue(), device, m_qcBrowser.get()));
}

JSON::Array Sidecar::qcBrowsers() const
{
    return m_library ? QCRun::browsersFor(m_library->catalogue(), m_qcDevice.get()) : JSON::Array {};
}

bool Sidecar::qcRunningOnOtherBoard() const
{
    // True only while a run is going and the board it started from is not the board now shown.
    return m_running.get() && m_qcReportRouter.runOriginBoardID() != m_qcReportRouter.visibleBoardID();
}

std::string Sidecar::qcBusyText() const
{
    return QCRun::busyText(qcRunningOnOtherBoard(), m_library ? m_library->boards() : std::vector<Board> {},
        m_qcReportRouter.runOriginBoardID());
}

std::string Sidecar::targetCaption(std::string_view key) const
{
    if (!m_library)
        return {};
    // The panes come from the prepared session, not from whichever window is in front; without a
    // session there are none.
    std::vector<Pane> panes = m_qcSession ? m_qcSession->board().panes : std::vector<Pane> {};
    return QCRun::targetCaption(key, m_report.get(), panes, { m_qcDevice.get(), m_qcBrowser.get(), m_qcTheme.get() }, m_library->catalogue());
}

// MARK: Reports

bool Sidecar::storeQCReport(BoardReport report, const std::optional<UUID>& origin)
{
    // A copy is kept because the router takes the report; the published fields change only when
    // the report belongs to the board now shown.
    BoardReport shown = report;
    bool visible = m_qcReportRouter.store(std::move(report), origin);
    if (visible) {
        m_report.set(shown.report);
        m_reportText.set(shown.text);
        m_targetProgress.set(shown.progress);
    }
    return visible;
}

void Sidecar::prepareRunQC(std::shared_ptr<SidecarSession> session)
{
    m_qcSession = std::move(session);
    std::optional<UUID> board = m_qcSession ? std::optional<UUID>(m_qcSession->boardID()) : std::nullopt;
    // When the board changes, the shown report is handed to the router and the new board's kept
    // report, or an empty one, is published in its place.
    if (board != m_qcReportRouter.visibleBoardID()) {
        auto kept = m_qcReportRouter.selectBoard(board, currentBoardReport());
        BoardReport shown = kept.value_or(BoardReport {});
        m_report.set(shown.report);
        m_reportText.set(shown.text);
        m_targetProgress.set(shown.progress);
    }
    std::string address = m_qcSession ? m_qcSession->address() : std::string();
    // Addresses of local pages are not offered as QC targets, so the field is left empty for them.
    m_qcURL.set(LocalPages::resource(address) ? std::string() : address);
    // The address before any edits travels with the run alongside the possibly edited one.
    m_qcOriginalURL = m_qcURL.get();
    m_qcSelectedOnly.set(false);
    m_presentRunQC.set(true);
}

// MARK: The run

void Sidecar::runQC()
{
    // Only one run at a time; a second request is ignored without a message.
    if (m_running.get())
        return;
    // A refused address is shown in the report text and no run begins.
    if (auto refusal = QCRun::addressRefusal(m_qcURL.get())) {
        m_reportText.set(*refusal);
        return;
    }
    // An engine that is still installing counts as not installed for QC.
    if (qcEngineUnavailable() || m_installing.get().contains(m_qcEngine.get())) {
        m_reportText.set(engineShortName(m_qcEngine.get()) + " isn't installed. Install it below to run QC.");
        return;
    }
    auto context = std::make_shared<RunContext>();
    // The run is tied to the board shown when it starts. Its results go to that board even if
    // another board is shown later.
    context->origin = m_qcReportRouter.visibleBoardID();
    context->run = { m_qcURL.get(), m_qcOriginalURL, { m_qcDevice.get(), m_qcBrowser.get(), m_qcTheme.get() }, resolvedQCEngine(),
        m_options.darkAppearance && m_options.darkAppearance() ? "dark" : "light" };
    m_qcReportRouter.begin(context->origin);
    m_running.set(true);
    m_targetProgress.set({});
    m_report.set(JSON());
    m_reportText.set({});
    m_status.set("Running QC locally…");

    // The panes of the board window Run QC was prepared for, whichever window is in front now.
    std::vector<Pane> panes;
    if (m_qcSession && m_qcSelectedOnly.get()) {
        // With selected-only and no selected pane, the list stays empty. runQCTarget then runs one
        // target at index 0 with no pane, using the run's own address.
        if (auto selected = m_qcSession->selectedPane())
            panes.push_back(*selected);
    } else if (m_qcSession) {
        panes = m_qcSession->board().panes;
    }
    // The cleared report is stored under the origin board first, so that board shows an empty
    // report while the first target runs.
    storeQCReport(currentBoardReport(), context->origin);
    runQCTarget(std::move(panes), 0, {}, std::move(context));
}

void Sidecar::runQCTarget(std::vector<Pane> panes, std::size_t index, JSON::Array results, std::shared_ptr<const RunContext> context)
{
    // An index past the end, as with zero panes, means the run's own address rather than a pane's.
    const Pane* pane = index < panes.size() ? &panes[index] : nullptr;
    std::string address = QCRun::targetAddress(pane, context->run);
    // A pane's own address reaches the engine's command line only as an absolute web address.
    if (auto refusal = QCRun::addressRefusal(address)) {
        // Status 1 rather than -1, so the refusal text itself becomes the status instead of the
        // could-not-start text.
        qcTargetFailed(*refusal, 1, *context);
        return;
    }
    std::vector<std::string> arguments = QCRun::targetArguments(pane, address, context->run);
    std::weak_ptr<Sidecar> weak = weak_from_this();
    // Reporting is off here; failures are handled by qcTargetFinished and qcTargetFailed.
    runEngineCommand(std::move(arguments), {}, false, nullptr,
        [weak, context](const std::string& key) {
            if (auto sidecar = weak.lock())
                sidecar->qcTargetProgressed(key, *context);
        },
        [weak, results = std::move(results), context, index, panes = std::move(panes)](const std::string& output, const std::string& errorText,
            int status) {
            if (auto sidecar = weak.lock())
                sidecar->qcTargetFinished(output, errorText, status, results, context, index, panes);
        });
}

void Sidecar::qcTargetProgressed(const std::string& key, const RunContext& context)
{
    // Progress is dropped once the run has finished or when the router's current run started from
    // another board.
    if (!m_running.get() || m_qcReportRouter.runOriginBoardID() != context.origin)
        return;
    BoardReport base;
    if (context.origin) {
        // Progress is added to the report already kept for the origin board; without an origin it
        // starts from an empty report.
        if (auto kept = m_qcReportRouter.reportsByBoard().find(*context.origin); kept != m_qcReportRouter.reportsByBoard().end())
            base = kept->second;
    }
    base.progress[key] = "Running";
    storeQCReport(std::move(base), context.origin);
}

void Sidecar::qcTargetFinished(const std::string& output, const std::string& errorText, int status, JSON::Array results,
    std::shared_ptr<const RunContext> context, std::size_t index, std::vector<Pane> panes)
{
    auto decoded = JSON::decode(output);
    // Output with no "run_id" means the engine produced no report, and the error text becomes the
    // failure message.
    if (!decoded || !(*decoded)["run_id"].exists()) {
        qcTargetFailed(QCRun::failureMessage(errorText), status, *context);
        return;
    }
    // Results accumulate across panes. With three panes, the report stored after the second holds
    // the targets of both the first and the second.
    JSON::Array all = std::move(results);
    for (const JSON& target : (*decoded)["targets"].array())
        all.push_back(target);
    JSON report = (decoded->isObject() ? *decoded : JSON::emptyObject()).with("targets", JSON(all));
    // The status changes only when the origin board is still the one shown.
    if (storeQCReport({ report, QCRun::summary(all), QCRun::progress(all) }, context->origin))
        m_status.set("QC report ready");
    if (index + 1 < panes.size()) {
        // Panes run one after another, each started from the previous one's completion. A failure
        // in any pane ends the whole run through qcTargetFailed.
        runQCTarget(std::move(panes), index + 1, std::move(all), std::move(context));
        return;
    }
    finishRun(*context);
}

void Sidecar::qcTargetFailed(const std::string& message, int status, const RunContext& context)
{
    BoardReport base;
    if (context.origin) {
        if (auto kept = m_qcReportRouter.reportsByBoard().find(*context.origin); kept != m_qcReportRouter.reportsByBoard().end())
            base = kept->second;
    }
    // The message replaces the report text while the report, kept targets and progress of the
    // origin board stay.
    base.text = message;
    if (storeQCReport(std::move(base), context.origin))
        m_status.set(status == -1 ? std::string(couldNotStartStatus) : message);
    finishRun(context);
}

void Sidecar::finishRun(const RunContext& context)
{
    m_qcReportRouter.finish(context.origin);
    m_running.set(false);
    // The refresh reports errors only if the run's board is still shown; scanRuns follows every
    // run, successful or not.
    refreshEngines(m_qcReportRouter.visibleBoardID() == context.origin);
    scanRuns();
}

void Sidecar::showLatestCapture()
{
    // The last target of the report now shown is used, and only when a session was prepared.
    const JSON::Array& targets = m_report.get()["targets"].array();
    if (targets.empty() || !m_qcSession)
        return;
    const JSON& last = targets.back();
    std::string path = last["screenshot_with_chrome"].string();
    // The screenshot with chrome is preferred; the plain one is used when the first is absent.
    if (path.empty())
        path = last["screenshot"].string();
    // A path that fails isRunPicture, including an empty one, opens nothing.
    if (!isRunPicture(path))
        return;
    m_qcSession->openLatestQCBoard(path, last["engine"].string(), last["engine_fidelity"].string());
}

}
