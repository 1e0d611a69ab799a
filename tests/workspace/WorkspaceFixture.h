#pragma once

// A library on a temporary board folder, over the catalogue the application ships, with board
// sessions whose runtimes are fakes logging every call, and a manual clock.

#include "app/workspace/BoardSession.h"
#include "app/workspace/Library.h"
#include "app/common/ManualClock.h"
#include "core/boards/BoardStore.h"
#include "core/resolver/Resolver.h"
#include "tests/core/CatalogueFixture.h"
#include "tools/lumora-session/FakeRuntime.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumora::test {

inline const Catalogue& shippedCatalogue()
{
    static const Catalogue catalogue = [] {
        ScopedResources resources(std::filesystem::path(LUMORA_SOURCE_DIR) / "resources");
        auto loaded = Catalogue::bundled();
        EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().describe());
        if (!loaded)
            std::abort();
        return *loaded;
    }();
    return catalogue;
}

// The shipped catalogue's document, for tests that edit it.
inline JSON shippedDocument()
{
    return shippedCatalogue().raw();
}

// A pane of the catalogue's default for `device`, showing `url`.
inline Pane paneOf(const std::string& device, const std::string& url = "https://a.test/")
{
    Pane pane = shippedCatalogue().defaultPane(device);
    pane.url = url;
    return pane;
}

inline Board boardOf(std::vector<Pane> panes, const std::string& url = "https://a.test/", std::string name = "Board")
{
    Board board(std::move(name), std::move(panes));
    board.url = url;
    return board;
}

// Three iPhones on "https://a.test/" on a linking board; the third pane does not take part.
inline Board linkingBoard()
{
    Board board = boardOf({ paneOf("iphone-17"), paneOf("iphone-16"), paneOf("iphone-se-3") });
    board.panes[2].linked = false;
    return board;
}

struct Workspace {
    TemporaryFolder temp;
    std::shared_ptr<Library> library;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<fake::CallLog> log = std::make_shared<fake::CallLog>();
    std::vector<std::shared_ptr<BoardSession>> sessions;
    int saves = 0;

    // Saves `boards` into the folder (none: no board file) and makes the library and sessions.
    explicit Workspace(std::vector<Board> boards, int sessionCount = 1, ProcessEnvironment environment = {},
        const Catalogue& catalogue = shippedCatalogue())
    {
        BoardStore store(temp.path() / "boards");
        if (!boards.empty()) {
            EXPECT_TRUE(store.save(boards));
        }
        auto made = Library::create(store, environment, { "lumora" }, [&catalogue]() -> Expected<Catalogue, FileError> { return catalogue; });
        EXPECT_TRUE(made);
        library = *made;
        library->saved().connect([this](bool) { ++saves; });
        for (int i = 0; i < sessionCount; ++i)
            sessions.push_back(BoardSession::create(library, fake::FakeRuntime::factory(log, i), clock, clock));
    }

    BoardSession& session(int number = 0) { return *sessions.at(static_cast<std::size_t>(number)); }
    const Board& board(int number = 0) { return session(number).board(); }
    const Pane& pane(std::size_t index, int number = 0) { return board(number).panes.at(index); }
    UUID id(std::size_t index, int number = 0) { return pane(index, number).id; }
    std::shared_ptr<fake::FakeRuntime> runtime(std::size_t index, int number = 0)
    {
        return std::dynamic_pointer_cast<fake::FakeRuntime>(session(number).runtime(pane(index, number)));
    }
    // The boards as the board file holds them now.
    std::vector<Board> stored()
    {
        auto loaded = library->store().load();
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : std::vector<Board> {};
    }
    // The names of one pane's calls since the log was last taken.
    std::vector<std::string> callsOf(const UUID& pane) { return log->of(pane); }
    // Loads in the log, as (pane index, address), and an empty log.
    std::vector<std::pair<std::optional<std::size_t>, std::string>> takeLoads()
    {
        std::vector<std::pair<std::optional<std::size_t>, std::string>> loads;
        for (const auto& call : log->take()) {
            if (call.call == "load")
                loads.emplace_back(call.index, call.arguments[0].string());
        }
        return loads;
    }
};

}
