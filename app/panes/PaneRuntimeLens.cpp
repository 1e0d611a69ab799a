// PaneRuntime: the quirk lens and the highlight of a finding's element.
//
// The lens runs the QC engine's collector and lens scripts (the "qc" folder of the application's
// resources) in the application's own script world: the same document, but out of reach of the
// page's globals, so a page's own `JSON` cannot break or forge the answer. The collector still
// wants one page global, the selectors the viewport emulation rewrote; the page's world is asked
// for them first and they are handed over as plain strings. The probe and the highlight run in the
// page's world, where the bridge lives.
#include "app/panes/PaneRuntime.h"

#include "app/panes/QuirkLens.h"
#include "core/base/FileError.h"
#include "core/base/ResourceBundle.h"
#include "core/linking/PageBridge.h"
#include "core/resolver/Resolver.h"
#include "web/ScriptValue.h"

extern const std::string_view lumora_pane_script_highlight;

namespace lumora {

namespace {

// A QC page script of the application's resources, as UTF-8 text.
std::optional<std::string> qcScript(std::string_view name)
{
    auto file = ResourceBundle::application().find(name, "js", "qc");
    if (!file)
        return std::nullopt;
    auto text = readFileBytes(*file);
    if (!text || !isValidUTF8(*text))
        return std::nullopt;
    return std::move(*text);
}

}

void PaneRuntime::runQuirkLens()
{
    auto session = this->session();
    if (!session)
        return;
    setFindings(JSON(JSON::Array {}));

    std::optional<ResolvedPane> resolved;
    if (m_lastConfiguration) {
        if (auto result = Resolver::resolve(*m_lastConfiguration, session->catalogue(), m_scrollOffset.y))
            resolved = std::move(*result);
    }
    auto collector = qcScript("collector");
    auto lens = qcScript("lens");
    if (!resolved || !collector || !lens) {
        evaluate("window.__lmNative?.probe()");
        return;
    }

    JSON context = QuirkLens::context(*m_lastConfiguration, *resolved, session->catalogue());
    // The catalogue the session had when the run began names the findings.
    auto catalogue = std::make_shared<Catalogue>(session->catalogue());
    auto geometry = std::make_shared<ResolvedPane>(std::move(*resolved));
    int generation = m_navigationGeneration;
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    evaluate("window.__lmVhSelectors", [weak, generation, catalogue, geometry, context, collector = std::move(*collector),
                                           lens = std::move(*lens)](const JSON& selectors) {
        auto self = weak.lock();
        if (!self || self->m_stopped)
            return;
        if (self->m_navigationGeneration == generation) {
            std::string script = QuirkLens::script(collector, lens, context, selectors);
            std::weak_ptr<PaneRuntime> again = self;
            self->evaluateInWorld(std::string(PageBridge::scriptWorldName), script,
                [again, generation, catalogue, geometry](const JSON& answer) {
                    auto self = again.lock();
                    // A run that began on a document the pane has since left.
                    if (!self || self->m_stopped || self->m_navigationGeneration != generation)
                        return;
                    auto found = QuirkLens::findings(answer, *catalogue, *geometry);
                    if (found)
                        self->setFindings(QuirkLens::appendingNew(self->m_findings, *found));
                });
        }
        self->evaluate("window.__lmNative?.probe()");
    });
}

void PaneRuntime::highlight(const std::string& selector, const std::string& label)
{
    std::string caption = "Zariz Ozod: " + label;
    if (!isValidUTF8(selector) || !isValidUTF8(caption))
        return;
    evaluate("(" + std::string(lumora_pane_script_highlight) + ")(" + PageBridge::scriptString(selector) + ","
        + PageBridge::scriptString(caption) + ")");
}

}
