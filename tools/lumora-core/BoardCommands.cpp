// lumora-core boards: load and save a board folder the way the application does.
#include "core/boards/BoardStore.h"
#include "tools/lumora-core/CatalogueSource.h"
#include "tools/lumora-core/Command.h"

#include <ostream>

namespace lumora::cli {

namespace {

constexpr std::string_view usage =
    "usage: lumora-core boards load DIR [--no-repair] [--catalogue FILE] [--resources DIR]\n"
    "       lumora-core boards save DIR < boards.json\n";

// Store errors go out twice: as one JSON line {"error": ...} on stdout for scripts, and as one
// sentence on stderr.
int reportStoreError(Context& c, const BoardStoreError& error)
{
    c.out << JSON { { "error", error.toJSON() } }.encode() << "\n";
    c.err << "lumora-core: " << error.describe() << "\n";
    return ExitFailure;
}

// Repair is on by default, and only then is a catalogue loaded; --no-repair hands the store a null
// catalogue. The options are consumed before rejectRest, so any word left over is an error.
int load(Context& c, const std::string& directory)
{
    bool repair = !c.args.flag("--no-repair");
    std::optional<Catalogue> catalogue;
    if (repair) {
        catalogue = loadCatalogue(c);
        if (!catalogue)
            return ExitFailure;
    }
    if (int code = c.args.rejectRest(c.err))
        return code;

    JSON::Array notices;
    // Each repair notice the store reports through the callback is kept in the order it arrived
    // and printed beside the boards.
    auto boards = BoardStore(directory).load(catalogue ? &*catalogue : nullptr,
        [&](const std::string& notice) { notices.emplace_back(notice); });
    if (!boards)
        return reportStoreError(c, boards.error());
    JSON::Array list;
    for (auto& board : *boards) {
        // A board that fails to encode becomes null, so the list keeps one entry per stored board
        // at the same positions.
        auto encoded = board.encode();
        list.push_back(encoded ? *encoded : JSON());
    }
    c.out << JSON { { "boards", JSON(std::move(list)) }, { "notices", JSON(std::move(notices)) } }.encode() << "\n";
    return ExitOK;
}

int save(Context& c, const std::string& directory)
{
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto document = JSON::decode(readAll(c.in));
    if (!document) {
        c.err << "lumora-core: invalid JSON: " << document.error().describe() << "\n";
        return ExitFailure;
    }
    // Accept both a bare board list and the {"boards": [...]} that `boards load` prints.
    const JSON& list = document->isObject() ? (*document)["boards"] : *document;
    // decodeBoards receives the "boards" member when the input is an object, or else the whole
    // document, so a file from `boards load` can be piped straight back.
    auto boards = BoardStore::decodeBoards(list);
    if (!boards) {
        c.err << "lumora-core: not a board list: " << boards.error().describe() << "\n";
        return ExitFailure;
    }
    auto saved = BoardStore(directory).save(*boards);
    if (!saved)
        return reportStoreError(c, saved.error());
    return ExitOK;
}

int run(Context& c)
{
    // The subcommand and the directory must both come first; options are read later by load or
    // save.
    auto sub = c.args.next();
    auto directory = c.args.next();
    if (!sub || !directory || (*sub != "load" && *sub != "save")) {
        c.err << usage;
        return ExitUsage;
    }
    return *sub == "load" ? load(c, *directory) : save(c, *directory);
}

}

}

LUMORA_COMMAND_GROUP("boards",
    "boards load DIR [--no-repair] [--catalogue FILE]   print the stored boards and repair notices as JSON\n"
    "boards save DIR < boards.json   write boards (with backup) as the application does",
    lumora::cli::run)
