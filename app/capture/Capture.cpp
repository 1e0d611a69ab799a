#include "app/capture/Capture.h"

#include "app/capture/CaptureOutput.h"
#include "app/capture/CaptureRules.h"
#include "app/capture/PairCapture.h"
#include "app/capture/PanesCapture.h"

#include <chrono>

namespace lumora {

namespace {

using Result = Expected<CaptureImage, CaptureFailure>;

// The chooser of GTK: a modal native save panel for PNG files. GTK asks before it replaces a file.
void nativeSaveChooser(GtkWindow* parent, const std::string& title, const std::string& suggestedName,
    std::function<void(std::optional<std::filesystem::path>)> answer)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "PNG image");
    gtk_file_filter_add_mime_type(filter, "image/png");
    gtk_file_filter_add_suffix(filter, "png");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    g_object_unref(filter);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggestedName.c_str());
    auto* pending = new std::function<void(std::optional<std::filesystem::path>)>(std::move(answer));
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        std::unique_ptr<std::function<void(std::optional<std::filesystem::path>)>> answer(
            static_cast<std::function<void(std::optional<std::filesystem::path>)>*>(data));
        std::optional<std::filesystem::path> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                if (char* path = g_file_get_path(file)) {
                    chosen = std::filesystem::path(path);
                    g_free(path);
                }
                g_object_unref(file);
            }
        }
        g_object_unref(dialog);
        (*answer)(std::move(chosen));
    }), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

CaptureSaveChooser& saveChooser()
{
    static CaptureSaveChooser chooser = nativeSaveChooser;
    return chooser;
}

// A chosen file without the PNG extension gets it: the panel offers PNG only, but does not add it.
std::filesystem::path withPNGExtension(std::filesystem::path file)
{
    std::string extension = file.extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png")
        file += ".png";
    return file;
}

// One capture, from the command to its notice. The chain of steps holds it; every step holds the
// session and the window weakly.
class CaptureTask : public std::enable_shared_from_this<CaptureTask> {
public:
    CaptureTask(std::weak_ptr<BoardSessionInterface> session, std::string kind, bool toClipboard, bool saveAs, CaptureContext context)
        : m_session(std::move(session))
        , m_kind(std::move(kind))
        , m_toClipboard(toClipboard)
        , m_saveAs(saveAs && !toClipboard)
        , m_context(std::move(context))
    {
        m_report.kind = m_kind;
        m_report.toClipboard = m_toClipboard;
        if (m_context.window)
            g_object_add_weak_pointer(G_OBJECT(m_context.window), reinterpret_cast<gpointer*>(&m_context.window));
    }

    ~CaptureTask()
    {
        if (m_context.window)
            g_object_remove_weak_pointer(G_OBJECT(m_context.window), reinterpret_cast<gpointer*>(&m_context.window));
        if (m_reserved)
            CaptureOutput::release(*m_reserved);
    }

    void start()
    {
        auto session = m_session.lock();
        if (!session)
            return;
        // The panes: the whole board, or the selected pane.
        std::vector<Pane> panes;
        if (m_kind == CaptureRules::board) {
            panes = session->board().panes;
        } else if (const auto& selected = session->selectedID()) {
            for (const Pane& pane : session->board().panes) {
                if (pane.id == *selected) {
                    panes.push_back(pane);
                    break;
                }
            }
        }
        if (panes.empty())
            return fail(CaptureFailure::of(CaptureError::NoPane));
        if (m_kind == CaptureRules::pair && panes.front().capturePath) {
            // A saved picture has no page to draw in another theme; nothing is logged.
            session->setNotice(std::string(CaptureRules::savedPictureNotice));
            return report();
        }

        auto self = shared_from_this();
        auto made = [self](Result image) {
            if (!image)
                return self->fail(image.error());
            self->deliver(std::move(*image));
        };
        if (m_kind == CaptureRules::pair)
            return capturePair(m_session, panes.front(), m_context.window, made);
        bool board = m_kind == CaptureRules::board;
        if (board && m_context.buildEveryPane)
            std::exchange(m_context.buildEveryPane, nullptr)();
        if (board && m_context.holdBoardPicture)
            m_heldPicture = std::exchange(m_context.holdBoardPicture, nullptr)();
        auto heldPanes = capturePanes(m_session, std::move(panes), { .withChrome = CaptureRules::drawsChrome(m_kind), .waitForFirstPaint = board }, made);
        // The panes stay still while the picture is encoded and written, unless that already failed.
        if (!m_reported)
            m_heldPanes = std::move(heldPanes);
    }

private:
    void deliver(CaptureImage image)
    {
        m_report.pixelWidth = image.picture.pixelWidth();
        m_report.pixelHeight = image.picture.pixelHeight();
        m_report.captions = image.captions;
        m_report.notes = image.notes;
        if (!m_session.lock())
            return;
        m_picture = std::make_shared<CaptureImage>(std::move(image));
        if (m_toClipboard)
            return copy();

        std::string name = CaptureRules::defaultFileName(m_kind, std::chrono::system_clock::now());
        // A Pictures folder that cannot hold the default one loses nothing: the picture is made,
        // and another place can take it.
        if (auto folder = CaptureOutput::ensureDefaultFolder(); !folder)
            return offerAnotherPlace(name, folder.error());
        m_reserved = CaptureOutput::reserveFreeFile(CaptureOutput::defaultFolder(), name);
        if (!m_saveAs)
            return write(*m_reserved);

        auto self = shared_from_this();
        // The board does not wait for the user.
        letBoardGo();
        saveChooser()(m_context.window, std::string(Capture::saveTitle), m_reserved->filename().string(),
            [self](std::optional<std::filesystem::path> chosen) {
                // Cancelled: the capture ends without a word.
                if (!chosen)
                    return self->report();
                self->write(withPNGExtension(std::move(*chosen)));
            });
    }

    // The PNG bytes, made once on a worker however many places are tried.
    void encoded(std::function<void()> next)
    {
        if (m_png)
            return next();
        auto self = shared_from_this();
        encodeCaptureInBackground(*m_picture, [self, next = std::move(next)](Expected<CapturePNG, CaptureFailure> png) {
            if (!png)
                return self->fail(png.error());
            self->m_png = std::move(*png);
            next();
        });
    }

    void copy()
    {
        auto self = shared_from_this();
        encoded([self] {
            auto session = self->m_session.lock();
            if (!session)
                return self->report();
            GdkContentProvider* content = CaptureOutput::clipboardContent(self->m_png);
            if (!content)
                return self->fail(CaptureFailure::of(CaptureError::NoImage));
            GdkDisplay* display = self->m_context.window ? gtk_widget_get_display(GTK_WIDGET(self->m_context.window)) : gdk_display_get_default();
            // The picture is the clipboard's only content: setting it replaces whatever was there.
            gdk_clipboard_set_content(gdk_display_get_clipboard(display), content);
            g_object_unref(content);
            session->setNotice(CaptureRules::clipboardNotice(self->m_picture->notes));
            self->report();
        });
    }

    // Writes to `file`; a place that fails makes the capture ask for another.
    void write(std::filesystem::path file)
    {
        auto self = shared_from_this();
        encoded([self, file = std::move(file)]() mutable {
            writeCaptureInBackground(self->m_png, *self->m_picture, file, [self, file](Expected<void, CaptureFailure> written) {
                if (written)
                    return self->confirm(file);
                self->offerAnotherPlace(file.filename().string(), written.error());
            });
        });
    }

    // The panel that asks for another place, named `name`. Cancelled, or its place failing too,
    // the picture is not saved: the notice says so, since trying the capture again cannot help.
    void offerAnotherPlace(const std::string& name, CaptureFailure first)
    {
        auto self = shared_from_this();
        letBoardGo();
        saveChooser()(m_context.window, std::string(CaptureRules::retrySaveMessage), name,
            [self, first](std::optional<std::filesystem::path> chosen) {
                if (!chosen)
                    return self->notSaved(first);
                std::filesystem::path again = withPNGExtension(std::move(*chosen));
                self->encoded([self, again] {
                    writeCaptureInBackground(self->m_png, *self->m_picture, again, [self, again](Expected<void, CaptureFailure> retried) {
                        if (!retried)
                            return self->notSaved(retried.error());
                        self->confirm(again);
                    });
                });
            });
    }

    void confirm(const std::filesystem::path& file)
    {
        m_report.file = file;
        if (auto session = m_session.lock())
            session->confirmCapture(file, m_picture->notes);
        report();
    }

    void fail(const CaptureFailure& failure) { failWith(failure, CaptureRules::failureNotice(m_kind)); }
    void notSaved(const CaptureFailure& failure) { failWith(failure, CaptureRules::notSavedNotice); }

    void failWith(const CaptureFailure& failure, std::string_view notice)
    {
        std::string description = failure.description();
        g_warning("Capture %s failed: %s", m_kind.c_str(), description.c_str());
        m_report.failure = description;
        if (auto session = m_session.lock())
            session->setNotice(std::string(notice));
        report();
    }

    void letBoardGo()
    {
        m_heldPicture.reset();
        m_heldPanes.reset();
    }

    void report()
    {
        if (m_reported)
            return;
        m_reported = true;
        letBoardGo();
        if (m_reserved) {
            CaptureOutput::release(*m_reserved);
            m_reserved.reset();
        }
        m_report.session = m_session;
        m_report.milliseconds = double(g_get_monotonic_time() - m_started) / 1000;
        Capture::finished().emit(m_report);
    }

    std::weak_ptr<BoardSessionInterface> m_session;
    std::string m_kind;
    bool m_toClipboard;
    bool m_saveAs;
    CaptureContext m_context;
    std::optional<std::filesystem::path> m_reserved;
    std::shared_ptr<CaptureImage> m_picture;
    CapturePNG m_png;
    CaptureReport m_report;
    bool m_reported = false;
    // The canvas's picture and the panes, held still from the start of a board capture until the
    // picture is out, or the capture waits for the user.
    std::shared_ptr<void> m_heldPicture;
    std::shared_ptr<void> m_heldPanes;
    gint64 m_started = g_get_monotonic_time();
};

}

void capture(std::weak_ptr<BoardSessionInterface> session, std::string kind, bool toClipboard, bool saveAs, CaptureContext context)
{
    auto task = std::make_shared<CaptureTask>(std::move(session), std::move(kind), toClipboard, saveAs, std::move(context));
    task->start();
}

namespace Capture {

void setSaveChooser(CaptureSaveChooser chooser)
{
    saveChooser() = chooser ? std::move(chooser) : CaptureSaveChooser(nativeSaveChooser);
}

Signal<const CaptureReport&>& finished()
{
    static Signal<const CaptureReport&> signal;
    return signal;
}

}

}
