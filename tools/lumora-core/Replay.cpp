#include "tools/lumora-core/Replay.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace lumora::cli {

JSON replayNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return value;
}

JSON replayNumber(const std::optional<double>& value)
{
    return value ? replayNumber(*value) : JSON();
}

std::optional<double> replayNumberFrom(const JSON& value)
{
    if (value.isNumber())
        return value.number();
    const std::string& text = value.string();
    if (text == "NaN")
        return std::nan("");
    if (text == "Infinity")
        return INFINITY;
    if (text == "-Infinity")
        return -INFINITY;
    return std::nullopt;
}

void ReplayCall::fail(std::string message)
{
    if (!m_error)
        m_error = std::move(message);
}

double ReplayCall::number(std::string_view key)
{
    auto value = optionalNumber(key);
    if (!value) {
        fail("\"" + std::string(key) + "\" must be a number");
        return 0;
    }
    return *value;
}

std::optional<double> ReplayCall::optionalNumber(std::string_view key)
{
    const JSON& member = m_call[key];
    if (!member.exists())
        return std::nullopt;
    auto value = replayNumberFrom(member);
    if (!value)
        fail("\"" + std::string(key) + "\" must be a number");
    return value;
}

std::string ReplayCall::string(std::string_view key)
{
    auto value = optionalString(key);
    if (!value) {
        fail("\"" + std::string(key) + "\" must be a string");
        return {};
    }
    return *value;
}

std::optional<std::string> ReplayCall::optionalString(std::string_view key)
{
    const JSON& member = m_call[key];
    if (!member.exists())
        return std::nullopt;
    if (!member.isString()) {
        fail("\"" + std::string(key) + "\" must be a string");
        return std::nullopt;
    }
    return member.string();
}

bool ReplayCall::boolean(std::string_view key, std::optional<bool> fallback)
{
    const JSON& member = m_call[key];
    if (!member.exists() && fallback)
        return *fallback;
    if (!member.isBool()) {
        fail("\"" + std::string(key) + "\" must be true or false");
        return false;
    }
    return member.boolean();
}

const JSON& ReplayCall::value(std::string_view key)
{
    const JSON& member = m_call[key];
    if (!member.exists())
        fail("missing \"" + std::string(key) + "\"");
    return member;
}

int runReplay(Context& context, std::string_view usage, const std::function<JSON::Object(ReplayCall&)>& handle)
{
    auto sub = context.args.next();
    auto path = context.args.next();
    if (sub != "replay" || !path) {
        context.err << "usage: lumora-core " << usage << "\n";
        return ExitUsage;
    }
    if (int code = context.args.rejectRest(context.err))
        return code;

    std::string text;
    if (*path == "-") {
        text = readAll(context.in);
    } else {
        auto contents = readFile(*path, context.err);
        if (!contents)
            return ExitFailure;
        text = std::move(*contents);
    }

    std::istringstream lines(text);
    std::size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        auto fail = [&](const std::string& message) {
            context.out.flush();
            context.err << *path << ":" << number << ": " << message << "\n";
            return ExitFailure;
        };
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
            trimmed.remove_prefix(1);
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\r'))
            trimmed.remove_suffix(1);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;

        auto value = JSON::decode(trimmed);
        if (!value)
            return fail("invalid JSON: " + value.error().describe());
        if (!value->isObject() || !(*value)["call"].isString())
            return fail("a call is an object with a \"call\" string");
        ReplayCall call(*value);
        JSON::Object result = handle(call);
        if (call.failed())
            return fail(call.name() + ": " + call.error());
        result.emplace_back("call", call.name());
        context.out << JSON(std::move(result)).encode() << "\n";
    }
    return ExitOK;
}

}
