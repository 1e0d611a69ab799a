// The simulator pool as a render job uses it, each command under the provider lock (waiting up
// to 30 s, as a job does): the pool after its load, choosing or creating the simulator for a
// device type and runtime, and marking one used.

#include "tools/lumora-simulator-tool/Command.h"
#include "tools/lumora-simulator-tool/ToolAnswers.h"

#include "providers/base/ProviderDataDirectory.h"
#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/ProviderLock.h"
#include "providers/simulator/SimulatorPool.h"

namespace lumora::simcli {

namespace {

namespace provider = IOSSimulatorProvider;

// The lock wait, in seconds, handed to lockProvider.
constexpr double jobLockTimeout = 30;

// Entries are serialized in pool order, each through PoolEntry::toJSON.
JSON poolJSON(const std::vector<provider::PoolEntry>& pool)
{
    JSON::Array entries;
    for (const auto& entry : pool)
        entries.push_back(entry.toJSON());
    return JSON(std::move(entries));
}

// Runs `work` with the provider lock held and the pool loaded.
template<typename Work>
int withPool(Context& c, Work work)
{
    // The lock file lives in the data folder under the provider's lock name. `lease` stays in
    // scope until `work` returns, so the work runs while the lock is held.
    auto lease = provider::lockProvider(provider::dataDirectory() / provider::providerLockName, jobLockTimeout);
    if (!lease)
        return printProviderError(c, lease.error());
    // The same dependencies load the pool and are passed on to `work`, so both use the same tools.
    provider::Dependencies dependencies = provider::defaultDependencies();
    auto pool = provider::loadPool(dependencies);
    // A failed lock or a failed load ends the command before `work` runs.
    if (!pool)
        return printProviderError(c, pool.error());
    // The pool is passed by reference, so acquire and touch change it in place and print it
    // afterwards.
    return work(dependencies, *pool);
}

int poolTool(Context& c)
{
    if (int code = c.args.rejectRest(c.err))
        return code;
    return withPool(c, [&](const provider::Dependencies&, std::vector<provider::PoolEntry>& pool) {
        printAnswer(c, JSON { { "pool", poolJSON(pool) } });
        // The cast gives this lambda an int return type, matching the other pool lambdas, where
        // printProviderError also returns int.
        return int(ExitOK);
    });
}

int acquireTool(Context& c)
{
    auto name = c.args.next();
    auto type = c.args.next();
    auto runtime = c.args.next();
    // Words come out in order, so a fourth word means the other three are present.
    auto version = c.args.next();
    if (!version)
        return fail(c.err, "acquire needs NAME TYPE RUNTIME VERSION", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    return withPool(c, [&](const provider::Dependencies& dependencies, std::vector<provider::PoolEntry>& pool) {
        // `pool` is modified in place when a simulator is created or chosen, which is why the
        // answer prints it after the call.
        auto entry = provider::acquireSimulator(*name, *type, *runtime, *version, dependencies, pool);
        if (!entry)
            return printProviderError(c, entry.error());
        printAnswer(c, JSON { { "entry", entry->toJSON() }, { "pool", poolJSON(pool) } });
        // Without the cast, one branch would return int and this one Exit, and the lambda's return
        // type could not be deduced.
        return int(ExitOK);
    });
}

int touchTool(Context& c)
{
    auto udid = c.args.next();
    if (!udid)
        return fail(c.err, "touch needs UDID", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    return withPool(c, [&](const provider::Dependencies& dependencies, std::vector<provider::PoolEntry>& pool) {
        // Per the usage line, touch marks the entry used and evicts beyond maxKept; the pool
        // printed afterwards shows the result.
        auto touched = provider::touch(*udid, dependencies, pool);
        if (!touched)
            return printProviderError(c, touched.error());
        printAnswer(c, JSON { { "pool", poolJSON(pool) } });
        return int(ExitOK);
    });
}

}

LUMORA_SIMULATOR_COMMAND("pool", "pool  the simulator pool after its load (simulators gone or renamed dropped), under the provider lock", poolTool)
LUMORA_SIMULATOR_COMMAND("acquire", "acquire NAME TYPE RUNTIME VERSION  the pool's simulator for a device type and runtime, created when missing: {entry, pool}", acquireTool)
LUMORA_SIMULATOR_COMMAND("touch", "touch UDID  mark a pool entry used now and evict beyond maxKept: {pool}", touchTool)

}
